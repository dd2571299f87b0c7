#include "support/file_rights.hpp"

namespace vantrell::test {

// Windows' permissions are its access lists; a test program has no rights over them to give up.
void give_up_rights_over_permissions() {}

}  // namespace vantrell::test
