// Picture files imported into a scheme background: raster formats through
// Qt's readers, EMF and WMF metafiles through libemf2svg and libwmf and
// their SVG drawn by Qt. The first byte picks the type the file dialog
// gave. Every file gives either an image or the reason it gave none.

#include <QBuffer>
#include <QGuiApplication>

#include <cstdlib>

#include "configurator/scheme/Mspictures.h"
#include "fuzz/FuzzInput.h"

using fuzz::Require;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Drawing a metafile's text needs the fonts of a GUI application.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::TCursor in(data, size);
    const auto type = static_cast<Configurator::TMSPictureType>(in.Byte() % 7);
    QByteArray bytes(reinterpret_cast<const char*>(in.Data()), static_cast<qsizetype>(in.Size()));
    QBuffer file(&bytes);
    file.open(QIODevice::ReadOnly);
    std::string error;
    const QImage image = Configurator::ReadSchemePicture(file, type, error);
    Require(image.isNull() != error.empty(), "a picture came with an error, or none without one");
    if (!image.isNull()) fuzz::Touch(image.constBits(), static_cast<std::size_t>(image.sizeInBytes()));
    return 0;
}
