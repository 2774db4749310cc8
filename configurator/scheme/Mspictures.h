#pragma once
// Picture files of scheme backgrounds: raster formats through Qt,
// metafiles drawn from their SVG translation at the picture's own size,
// and GIF written with the background's own colour table.

#include <QIODevice>
#include <QImage>
#include <QString>

#include <string>

#include "configurator/core/Mseditor.h"

namespace Configurator {

// A null image with the reason in error when the file cannot be read.
QImage ReadSchemePicture(const QString& file, TMSPictureType type, std::string& error);
// The same from a device open for reading.
QImage ReadSchemePicture(QIODevice& in, TMSPictureType type, std::string& error);
// False with the reason in error; GIF takes an 8-bit image with a colour
// table, the others any image.
bool WriteSchemePicture(const QImage& image, const QString& file, TMSPictureType type, std::string& error);

}  // namespace Configurator
