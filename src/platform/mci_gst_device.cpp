#include "mci_gst_device.h"

#include <unistd.h>

#include <QCoreApplication>
#include <cstdlib>

namespace platform::mcigst {

void Pipeline::Take(GstElement* element) {
  pipeline = static_cast<GstElement*>(gst_object_ref_sink(element));
  bus = gst_element_get_bus(pipeline);
}

void Pipeline::Watch(std::function<void()> on_message) {
  if (QCoreApplication::instance() == nullptr || bus == nullptr) return;
  GPollFD poll{};
  gst_bus_get_pollfd(bus, &poll);
  notifier = std::make_unique<QSocketNotifier>(poll.fd, QSocketNotifier::Read);
  QObject::connect(notifier.get(), &QSocketNotifier::activated, std::move(on_message));
}

void Pipeline::Release() {
  notifier.reset();
  if (pipeline != nullptr) {
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    pipeline = nullptr;
  }
  if (bus != nullptr) {
    gst_object_unref(bus);
    bus = nullptr;
  }
}

MCIERROR ErrorFromGst(const GError* error) {
  if (error == nullptr) return MCIERR_DRIVER_INTERNAL;
  if (error->domain == GST_CORE_ERROR && error->code == GST_CORE_ERROR_MISSING_PLUGIN)
    return MCIERR_CANNOT_LOAD_DRIVER;
  if (error->domain == GST_STREAM_ERROR) {
    if (error->code == GST_STREAM_ERROR_CODEC_NOT_FOUND) return MCIERR_CANNOT_LOAD_DRIVER;
    return MCIERR_INVALID_FILE;
  }
  if (error->domain == GST_RESOURCE_ERROR) {
    if (error->code == GST_RESOURCE_ERROR_NOT_FOUND || error->code == GST_RESOURCE_ERROR_OPEN_READ)
      return MCIERR_FILE_NOT_FOUND;
    return MCIERR_HARDWARE;
  }
  return MCIERR_DRIVER_INTERNAL;
}

GstElement* SinkFromEnvironment(const char* variable) {
  const char* description = std::getenv(variable);
  if (description == nullptr || *description == '\0') return nullptr;
  GError* error = nullptr;
  GstElement* sink = gst_parse_bin_from_description(description, TRUE, &error);
  if (error != nullptr) g_error_free(error);
  return sink;
}

std::string FindCdDrive() {
  if (const char* chosen = std::getenv("ORFEOLA_CD_DEVICE")) {
    return access(chosen, R_OK) == 0 ? chosen : "";
  }
  for (const char* candidate : {"/dev/cdrom", "/dev/sr0", "/dev/sr1", "/dev/sr2", "/dev/sr3"})
    if (access(candidate, R_OK) == 0) return candidate;
  return {};
}

void OnCdSourceSetup(GstElement*, GstElement* source, gpointer data) {
  const auto* device = static_cast<const Device*>(data);
  if (g_object_class_find_property(G_OBJECT_GET_CLASS(source), "device") != nullptr)
    g_object_set(source, "device", device->cd_device.c_str(), nullptr);
  // One stream over the whole disc, so that positions run from the disc's start.
  if (g_object_class_find_property(G_OBJECT_GET_CLASS(source), "mode") != nullptr)
    g_object_set(source, "mode", 1, nullptr);
}

void ReadToc(Device& device, GstToc* toc) {
  device.tracks.clear();
  for (GList* entry = gst_toc_get_entries(toc); entry != nullptr; entry = entry->next) {
    auto* toc_entry = static_cast<GstTocEntry*>(entry->data);
    // A disc entry holds the tracks as sub-entries.
    GList* tracks = gst_toc_entry_get_sub_entries(toc_entry);
    for (GList* item = tracks != nullptr ? tracks : entry; item != nullptr; item = item->next) {
      gint64 start = 0, stop = 0;
      if (gst_toc_entry_get_start_stop_times(static_cast<GstTocEntry*>(item->data), &start,
                                             &stop) &&
          stop > start)
        device.tracks.push_back({start, stop - start});
      if (tracks == nullptr) break;
    }
  }
}

}  // namespace platform::mcigst
