/*
 * Gives up root's rights over permissions, then hands over to GoogleTest.
 */
#include <gtest/gtest.h>

#include "support/file_rights.hpp"

int main(int argc, char** argv) {
    vantrell::test::give_up_rights_over_permissions();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
