// box_update on Linux: binds the HID library beside the program, builds the
// window over the logic and runs the event loop until the window is closed.
#pragma once

class QApplication;

namespace box_update::qt {

int RunBoxUpdate(QApplication& app);

}  // namespace box_update::qt
