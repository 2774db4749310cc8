// The expression compiler, as the configurator checks a user's formula
// against a device, and bare with small buffers: whatever it reports must
// lie inside the text and the buffers it was given.

#include <string>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "model/Regexprcompiler.h"
#include "model/Registratorinfo.h"
#include "support/DeviceBuilder.h"

namespace {

const TRegInfo& Device() {
    static const auto info = testsupport::DeviceBuilder(RegVersion(2, 1, 140))
                                 .AI(8)
                                 .AO(2)
                                 .DI(4)
                                 .DO(4)
                                 .Blocks(2, 2, 2, 2, 2)
                                 .Make();
    return *info;
}

using fuzz::Require;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::TCursor in(data, size);
    const std::uint8_t flags = in.Byte();
    const int strings = flags & 1;
    const int capacity = flags >> 1;
    // An exact-size copy without a terminator: a read past it is a report.
    const std::string text = in.Text(in.Size());
    std::vector<char> exact(text.begin(), text.end());
    const int length = static_cast<int>(exact.size());

    std::vector<TExprOperation> operations(capacity ? capacity : 1, 0);
    std::vector<_TOperation> operands(capacity ? capacity : 1, 0);
    const expr_result r = expr_compile(nullptr, exact.data(), length, operations.data(), operands.data(),
                                       capacity, strings);
    if (r.code == ExprOk) Require(r.slots <= capacity || capacity > 255, "slots beyond the buffer");
    for (const expr_span& s : r.details)
        if (s.position >= 0) Require(s.position <= length && s.length >= 0 && s.position + s.length <= length,
                                     "error span outside the text");
    const expr_result counted = expr_compile(nullptr, exact.data(), length, nullptr, nullptr, 0, strings);
    fuzz::TouchValue(counted);

    const auto check = Device().CheckExpression(text, strings);
    fuzz::TouchText(check.Token);
    fuzz::TouchText(check.Token2);
    fuzz::TouchText(check.Token3);
    if (check.Type != 0) fuzz::Touch(check.GetText().data(), check.GetText().size() * 2);
    return 0;
}
