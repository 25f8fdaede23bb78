// The songs tests need a QApplication for the list window and the menus; it
// runs on the offscreen platform, in folders of its own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>

#include "test_files.h"

int main(int argc, char** argv) {
  test_files::UsePrivateEnvironment();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // Sorting collates in the default locale: one fixed locale for every run.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
