// A script file's bytes as the script editor loads them: the text is
// always whole UTF-8, and saving it in the encoding found gives the same
// bytes back wherever the code page has every character of the file.

#include "base/cp1251.h"
#include "configurator/core/Ksxeditor.h"
#include "fuzz/FuzzInput.h"
#include "platform/Text.h"

using fuzz::Require;
using Configurator::TScriptEncoding;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const Configurator::TScriptText script = Configurator::DecodeScriptBytes(bytes);
    for (std::size_t pos = 0; pos < script.Text.size();) {
        bool valid = true;
        rtl::NextCodePoint(script.Text, pos, valid);
        Require(valid, "the decoded text is no UTF-8");
    }
    bool everyByteKnown = true;
    for (const char b : bytes)
        if (static_cast<std::uint8_t>(b) >= 0x80 && cp1251_byte_to_unicode(static_cast<std::uint8_t>(b)) == 0)
            everyByteKnown = false;
    if (script.Encoding != TScriptEncoding::Cp1251 || everyByteKnown) {
        std::string saved;
        try {
            saved = Configurator::EncodeScriptText(script.Text, script.Encoding);
        } catch (const Configurator::EScriptEncoding&) {
            fuzz::Fail("the loaded text does not fit its own encoding");
        }
        Require(saved == bytes, "saving the loaded text changes the file");
    }
    return 0;
}
