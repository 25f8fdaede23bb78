// A stand-in copy of the program for the single-instance tests:
//
//   instance_probe <channel> <text> [<handling ms> [<activation token>]]
//
// Claims the channel (a channel of "-" is the program's own, named from the
// runtime folder and the display of the environment) or hands text over to the copy that holds it.
// Prints "running", "handed-over", "no-answer" or "failed". A running probe prints "got:<text>" for
// each text handed to it, after taking <handling ms> to handle it, and ends when it is handed
// "quit".
#include <QCoreApplication>
#include <QThread>
#include <cstdio>
#include <cstring>

#include "instance.h"

int main(int argc, char** argv) {
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::puts("usage: instance_probe <channel> <text> [<handling ms> [<activation token>]]");
    return 0;
  }
  QCoreApplication app(argc, argv);
  if (argc < 3) {
    std::fputs("usage: instance_probe <channel> <text> [<handling ms> [<activation token>]]\n",
               stderr);
    return 2;
  }
  const int handlingMs = argc > 3 ? std::atoi(argv[3]) : 0;
  const QString channel = QString::fromLocal8Bit(argv[1]);
  platform::SingleInstance instance(channel == "-" ? platform::InstanceChannelName() : channel);
  const QString token = argc > 4 ? QString::fromLocal8Bit(argv[4]) : QString();
  switch (instance.ClaimOrHandOver(QString::fromLocal8Bit(argv[2]), 10000, token)) {
    case platform::SingleInstance::Claim::HandedOver:
      std::puts("handed-over");
      return 0;
    case platform::SingleInstance::Claim::NoAnswer:
      std::puts("no-answer");
      return 3;
    case platform::SingleInstance::Claim::Failed:
      std::puts("failed");
      return 4;
    case platform::SingleInstance::Claim::Running:
      break;
  }
  std::puts("running");
  std::fflush(stdout);
  instance.SetHandler([handlingMs](const QString& text, const QString& activationToken) {
    QThread::msleep(static_cast<unsigned long>(handlingMs));
    if (activationToken.isEmpty())
      std::printf("got:%s\n", text.toLocal8Bit().constData());
    else
      std::printf("got:%s token:%s\n", text.toLocal8Bit().constData(),
                  activationToken.toLocal8Bit().constData());
    std::fflush(stdout);
    if (text == "quit") QCoreApplication::quit();
  });
  return app.exec();
}
