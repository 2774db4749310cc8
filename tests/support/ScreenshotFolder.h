#pragma once
// Where a window test writes its pictures: docs/screenshots with
// RS_SCREENSHOTS set, the build folder otherwise.

#include <QString>
#include <QtGlobal>

namespace testsupport {

inline QString ScreenshotFolder() {
    return qEnvironmentVariableIsSet("RS_SCREENSHOTS") ? qEnvironmentVariable("RS_SOURCE_DIR") + "/docs/screenshots"
                                                       : qEnvironmentVariable("RS_BINARY_DIR");
}

}  // namespace testsupport
