// A recovery file (".recovery" beside a vault), opened with a recovery code.
// Input: a first byte, then either (even) the file as is, or (odd) the
// content this target seals the way recovery files are sealed, with a cheap
// work factor, so that the content reader is reached.
//
// Beyond not crashing: a file sealed under the code never reads as a wrong
// code, and a file opened with another code always does.
#include "vault_export/recovery_file.h"
#include "vault_export/detail/age_file.h"
#include "vault_export/detail/age_format.h"
#include "vault_export/detail/byte_stream.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

using namespace qb::vault_export;
using namespace qb::vault_export::detail;

namespace {

constexpr std::string_view code = "ABCD-EFGH-JKLM-NPQR";
constexpr unsigned cheap_work_factor = 2;
constexpr std::size_t cheapest_refused = 13;

// Scrypt at the work factors real files use takes seconds and a GiB; such
// files test nothing a cheap one does not, so they are left out.
bool cheap_to_open(ByteView bytes)
{
    MemorySource source(bytes);
    BufferedReader reader(source, 8 * 1024);
    auto header = parse_age_header(reader);
    if (!header.ok())
        return true;
    for (const auto& stanza : header->stanzas) {
        if (stanza.type == scrypt_stanza_type && stanza.args.size() >= 2
            && (stanza.args[1].size() > 2 || std::atoi(stanza.args[1].c_str()) >= int(cheapest_refused)))
            return false;
    }
    return true;
}

const AgeEncryption& cheap_encryption()
{
    static const AgeEncryption encryption = [] {
        auto made = prepare_scrypt_encryption(code, cheap_work_factor);
        if (!made.ok())
            std::abort();
        return std::move(*made);
    }();
    return encryption;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    ByteView rest { data + 1, size - 1 };
    if ((data[0] & 1) == 0) {
        if (cheap_to_open(rest))
            (void)decrypt_recovery_file(rest, code);
        return 0;
    }
    MemorySink sealed;
    auto writer = AgeWriter::start(sealed, cheap_encryption());
    if (!writer.ok() || !(*writer)->write(rest).ok() || !(*writer)->finish().ok())
        std::abort();
    auto opened = decrypt_recovery_file(sealed.bytes(), code);
    if (!opened.ok() && opened.error() == RecoveryFailure::wrong_code) {
        std::fprintf(stderr, "a file sealed under the code reads as a wrong code\n");
        std::abort();
    }
    auto other = decrypt_recovery_file(sealed.bytes(), "ABCD-EFGH-JKLM-NPQS");
    if (other.ok() || other.error() != RecoveryFailure::wrong_code) {
        std::fprintf(stderr, "a file opened with another code does not read as a wrong code\n");
        std::abort();
    }
    return 0;
}
