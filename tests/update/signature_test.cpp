/*
 * Tests verify_file and PublicKey::parse against keys and signatures that TestSigner makes on the
 * spot. Each row of the main table starts from a file with a valid signature and the matching key,
 * then lets its `change` function alter one of them before verification. The unaltered row proves
 * that this starting point is accepted, so a refusal in another row comes from its change.
 */
#include "update/signature.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/temp_dir.hpp"
#include "update/test_signer.hpp"

namespace vantrell::update {
namespace {

using test::TestSigner;

constexpr std::string_view package = "vantrell-1.2.3-windows-x64-setup.exe";

std::string with_line(std::string signature, std::size_t index, std::string_view line) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < index; ++i)
        start = signature.find('\n', start) + 1;
    return signature.replace(start, signature.find('\n', start) - start, line);
}

struct Case {
    const char* name;
    bool valid;
    // Changes the package, the signature or the key after a valid signing.
    std::function<void(const std::filesystem::path& file, std::string& signature, PublicKey& key,
                       const TestSigner& signer)>
        change;
};

TEST(VerifyFile, AcceptsOnlyAnUntouchedPackageSignedForItsNameWithTheProgramsKey) {
    const auto none = [](auto&, auto&, auto&, auto&) {};
    const Case cases[] = {
        {"valid", true, none},
        {"valid, legacy signature", true,
         [](auto& file, auto& signature, auto&, auto& signer) {
             // Signs again with "Ed", minisign's legacy algorithm, in place of the signature made
             // in the loop.
             signature = signer.sign(file, "file:" + std::string(package), "Ed");
         }},
        {"valid, minisign's default comment", true,
         [](auto& file, auto& signature, auto&, auto& signer) {
             // The file name need not come first: here it is the second of three fields separated
             // by tabs.
             signature = signer.sign(
                 file, "timestamp:1700000000\tfile:" + std::string(package) + "\tprehashed");
         }},
        {"package changed after signing", false,
         [](auto& file, auto&, auto&, auto&) { test::write_file(file, "installer, but evil"); }},
        {"package cut short", false,
         [](auto& file, auto&, auto&, auto&) { test::write_file(file, "install"); }},
        {"another key under the same id", false,
         [](auto&, auto&, auto& key, auto& signer) {
             // Copying the id makes the foreign key look like the right one, so only checking the
             // signature itself can expose it.
             key = TestSigner().key();
             key.id = signer.key().id;
         }},
        {"the key's id differs", false,
         [](auto&, auto&, auto& key, auto& signer) { key = signer.key_with_other_id(); }},
        {"trusted comment changed", false,
         [](auto&, auto& signature, auto&, auto&) {
             // Only the text is replaced. Minisign's last line signs the trusted comment as well,
             // and it no longer matches.
             signature = with_line(signature, 2,
                                   "trusted comment: file:vantrell-9.9.9-windows-x64-setup.exe");
         }},
        {"trusted comment names another file", false,
         [](auto& file, auto& signature, auto&, auto& signer) {
             // Properly signed with the right key, so only the name is wrong; this is how an older
             // release offered as the new one would look.
             signature = signer.sign(file, "file:vantrell-1.2.2-windows-x64-setup.exe");
         }},
        {"trusted comment names the file only as a prefix", false,
         [](auto& file, auto& signature, auto&, auto& signer) {
             // The signed name must match to its end, not merely begin with the expected one.
             signature = signer.sign(file, "file:" + std::string(package) + ".old");
         }},
        {"trusted comment names two files", false,
         [](auto& file, auto& signature, auto&, auto& signer) {
             // Refused although the first name is the right one.
             signature = signer.sign(file, "file:" + std::string(package) + " file:other.exe");
         }},
        {"trusted comment without a name", false,
         [](auto& file, auto& signature, auto&, auto& signer) {
             signature = signer.sign(file, "timestamp:1700000000");
         }},
        {"unknown algorithm", false,
         [](auto& file, auto& signature, auto&, auto& signer) {
             signature = signer.sign(file, "file:" + std::string(package), "EE");
         }},
        {"not a signature", false,
         [](auto&, auto& signature, auto&, auto&) { signature = "hello\n"; }},
        {"a line missing", false,
         [](auto&, auto& signature, auto&, auto&) {
             // Searching from size - 2 steps over the final line break and finds the one before
             // the last line: "a\nb\n" becomes "a\n".
             signature = signature.substr(0, signature.rfind('\n', signature.size() - 2) + 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        // The name on disk differs from the signed one on purpose: verify_file compares the
        // signature with the name passed to it, not with the path.
        const auto file = dir / "download.partial";
        test::write_file(file, "installer");
        const TestSigner signer;
        std::string signature = signer.sign(file, "file:" + std::string(package));
        PublicKey key = signer.key();
        c.change(file, signature, key, signer);
        const auto result = verify_file(file, signature, key, package);
        EXPECT_EQ(result.has_value(), c.valid) << (result ? "" : result.error());
    }
}

TEST(VerifyFile, AMissingFileFails) {
    const TestSigner signer;
    test::TempDir dir;
    test::write_file(dir / "a", "x");
    // The key, the signature and the name all agree, so the missing file is the only cause of
    // failure.
    const auto signature = signer.sign(dir / "a", "file:a");
    EXPECT_FALSE(verify_file(dir / "absent", signature, signer.key(), "a"));
}

TEST(PublicKey, ReadsMinisignKeyLinesOnly) {
    EXPECT_TRUE(PublicKey::parse(TestSigner().public_line()));
    // A carriage return at the end is accepted, as is left when a file with Windows line endings
    // is split at "\n".
    EXPECT_TRUE(PublicKey::parse(TestSigner().public_line() + "\r"));
    EXPECT_FALSE(PublicKey::parse(""));
    EXPECT_FALSE(PublicKey::parse("untrusted comment: minisign public key 0123"));
    // Not base64; a key cut short.
    EXPECT_FALSE(PublicKey::parse("RWQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA!"));
    // 40 base64 characters decode to 30 bytes, while a minisign public key needs 42: 2 for the
    // algorithm, 8 for the id and 32 for the key.
    EXPECT_FALSE(PublicKey::parse(TestSigner().public_line().substr(0, 40)));
}

TEST(PublicKey, TheProgramsOwnKeyIsBuiltIn) {
    EXPECT_NE(release_key().key, PublicKey{}.key);
}

}  // namespace
}  // namespace vantrell::update
