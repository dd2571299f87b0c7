// The release source of the program that the update test installs under Wine, linked in place of
// the build's own (src/update/release_source.cpp): the feed's address and the signing key come
// from the environment the test sets, so that the test publishes releases on this machine signed
// with a key it makes for the run. Only this test program reads them; the shipped program's
// source is a constant of its build.
#include <string>

#include "platform/environment.hpp"
#include "update/framework.hpp"
#include "update/signature.hpp"

namespace vantrell::update {

ReleaseSource ReleaseSource::of_program() {
    return {platform::environment_variable("VANTRELL_TEST_RELEASE_API").value_or(""),
            "test/vantrell", release_key()};
}

const PublicKey& release_key() {
    static const PublicKey key =
        PublicKey::parse(platform::environment_variable("VANTRELL_TEST_UPDATE_KEY").value_or(""))
            .value_or(PublicKey{});
    return key;
}

}  // namespace vantrell::update
