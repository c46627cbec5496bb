/*
 * Creates the Qt application object and leaves everything else to RunBoxUpdate.
 */
#include <QApplication>

#include "box_update/qt/program_qt.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  return box_update::qt::RunBoxUpdate(app);
}
