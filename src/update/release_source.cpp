// The build's release source on its own, so that a test program may link another one in its
// place (tests/program/update_under_wine/).
#include "update/framework.hpp"
#include "update/signature.hpp"

namespace vantrell::update {

ReleaseSource ReleaseSource::of_program() {
    return {VANTRELL_RELEASE_API, VANTRELL_RELEASE_REPOSITORY, release_key()};
}

const PublicKey& release_key() {
    // The build checks the key line's form; a key that still would not read stays all zeros,
    // which libsodium refuses for every signature.
    static const PublicKey key = PublicKey::parse(VANTRELL_UPDATE_PUBLIC_KEY).value_or(PublicKey{});
    return key;
}

}  // namespace vantrell::update
