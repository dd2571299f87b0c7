// The verifier against signatures made by the minisign tool itself, in both of its formats.
#include <gtest/gtest.h>

#include <string>

#include "support/run_command.hpp"
#include "support/temp_dir.hpp"
#include "update/signature.hpp"

namespace vantrell::update {
namespace {

using test::shell_quote;

std::string key_line(const std::filesystem::path& public_key_file) {
    const std::string text = test::read_text(public_key_file);
    const auto start = text.find('\n') + 1;
    return text.substr(start, text.find('\n', start) - start);
}

TEST(Minisign, SignaturesOfTheToolAreAcceptedAndHeldToTheirFile) {
    if (test::run_command("command -v minisign").exit_code != 0) GTEST_SKIP() << "no minisign";
    test::TempDir dir;
    const auto secret = dir / "secret.key";
    const auto public_key = dir / "public.key";
    ASSERT_EQ(test::run_command("minisign -G -W -p " + shell_quote(public_key.string()) + " -s " +
                                shell_quote(secret.string()))
                  .exit_code,
              0);
    const auto key = PublicKey::parse(key_line(public_key));
    ASSERT_TRUE(key) << key.error();

    const std::string name = "vantrell_1.2.3_amd64.deb";
    const auto package = dir / name;
    test::write_file(package, std::string(100000, 'p'));
    // -l: the legacy signature of the whole file; without it, minisign signs the file's hash.
    for (const std::string_view legacy : {"", " -l"}) {
        SCOPED_TRACE(legacy.empty() ? "prehashed" : "legacy");
        const auto signature_file = dir / (name + ".minisig");
        std::filesystem::remove(signature_file);
        ASSERT_EQ(test::run_command(
                      "minisign -S" + std::string(legacy) + " -s " + shell_quote(secret.string()) +
                      " -m " + shell_quote(package.string()) + " -t " + shell_quote("file:" + name))
                      .exit_code,
                  0);
        const std::string signature = test::read_text(signature_file);
        // "ED" or "Ed" at the start of the signature line, in base64.
        const std::string line = signature.substr(signature.find('\n') + 1, 2);
        EXPECT_EQ(line, legacy.empty() ? "RU" : "RW");
        EXPECT_TRUE(verify_file(package, signature, *key, name));
        EXPECT_FALSE(verify_file(package, signature, *key, "vantrell_1.2.4_amd64.deb"));
    }
}

}  // namespace
}  // namespace vantrell::update
