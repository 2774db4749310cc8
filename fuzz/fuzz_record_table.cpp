// The record-table block readers every recorder file is made of. The first
// byte picks the reader (and the expected type, count and item size where
// the reader takes them); the rest is the stream. A refused block leaves
// the caller's destination untouched.

#include <vector>

#include "base/Regexceptions.h"
#include "base/Registratorutils.h"
#include "fuzz/FuzzInput.h"

namespace {

using fuzz::Require;

void Run(unsigned mode, fuzz::TCursor& in) {
    fuzz::TInputStream stream(in.Data(), in.Size());
    switch (mode % 7) {
        case 0: {
            // Items padded to a larger size; a canary on either side.
            const std::uint8_t type = in.Size() ? in.Data()[0] : 0;
            const std::uint32_t count = 1 + type % 4, itemSize = 8;
            std::vector<std::uint8_t> destination(count * itemSize + 2, 0xA5);
            try {
                ReadBlock(stream, type, count, itemSize, destination.data() + 1);
            } catch (const rtl::Exception&) {
                for (auto b : destination) Require(b == 0xA5, "refused block wrote its destination");
                return;
            }
            Require(destination.front() == 0xA5 && destination.back() == 0xA5, "block overran its items");
            return;
        }
        case 1: {
            TRecordTableHead head{};
            TByteVector bytes;
            ReadAnyBlock(stream, head, bytes);
            Require(bytes.size() == std::size_t(head.Count) * head.ItemSize, "block size");
            fuzz::Touch(bytes.data(), bytes.size());
            return;
        }
        case 2: {
            const std::uint8_t type = ReadBlockType(stream);
            TRecordTableBodyHead head{};
            TByteVector bytes;
            ReadBlockBodyBytes(stream, head, bytes);
            fuzz::TouchValue(type);
            fuzz::Touch(bytes.data(), bytes.size());
            return;
        }
        case 3:
        case 4: {
            const bool large = mode % 7 == 4;
            ReadBlockType(stream);
            TRecordTableBodyHead head{};
            rtl::TMemoryStream destination;
            if (large)
                ReadBlock32BodyStream(stream, head, destination);
            else
                ReadBlockBodyStream(stream, head, destination);
            Require(destination.Size() == std::int64_t(head.Count) * head.ItemSize,
                    large ? "large block size" : "stream block size");
            return;
        }
        case 5: {
            TRecordTableHead head{};
            TByteVector bytes;
            ReadBlockBytes(stream, in.Size() ? in.Data()[0] : 0, 2, bytes, head);
            fuzz::Touch(bytes.data(), bytes.size());
            return;
        }
        default: {
            // A run of blocks, as the file readers walk them.
            while (stream.Position() < stream.Size()) {
                const std::uint8_t type = ReadBlockType(stream);
                TRecordTableBodyHead head{};
                rtl::TMemoryStream destination;
                if (TableHeadKind(type) == 2)
                    ReadBlock32BodyStream(stream, head, destination);
                else
                    ReadBlockBodyStream(stream, head, destination);
            }
            return;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::TCursor in(data, size);
    const unsigned mode = in.Byte();
    try {
        Run(mode, in);
    } catch (const rtl::Exception&) {
        // Refusals are the readers' answer to bad blocks.
    }
    return 0;
}
