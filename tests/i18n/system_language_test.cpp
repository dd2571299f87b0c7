#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "base/ascii_case.hpp"
#include "i18n/language.hpp"
#include "i18n/system_language.hpp"

namespace vantrell {
namespace {

TEST(LanguageFromLocaleName, PrimaryLanguageAndChineseSubtags) {
    // Both '-' and '_' separate subtags and the case of ASCII letters does not count, so "ZH_tw"
    // gives the same as "zh-TW". An empty name, or one that begins with a separator, has no
    // primary language and falls back to English.
    const struct {
        std::string_view locale;
        Language expected;
    } cases[] = {
        {"de-DE", Language::De},
        {"de-AT", Language::De},
        {"de-CH", Language::De},
        {"de", Language::De},
        {"fr-CA", Language::Fr},
        {"es-MX", Language::Es},
        {"it-IT", Language::It},
        {"pt-BR", Language::Pt},
        {"pt-PT", Language::Pt},
        {"nl-BE", Language::Nl},
        {"pl-PL", Language::Pl},
        {"tr-TR", Language::Tr},
        {"ru-RU", Language::Ru},
        {"ja-JP", Language::Ja},
        {"ko-KR", Language::Ko},
        {"zh-CN", Language::ZhHans},
        {"zh-SG", Language::ZhHans},
        {"zh-Hans-CN", Language::ZhHans},
        {"zh", Language::ZhHans},
        {"zh-TW", Language::ZhHant},
        {"zh-HK", Language::ZhHant},
        {"zh-MO", Language::ZhHant},
        {"zh-Hant-TW", Language::ZhHant},
        {"zh-Hant", Language::ZhHant},
        {"zh-Hans-HK", Language::ZhHant},  // the region counts as much as the script
        {"ZH_tw", Language::ZhHant},
        {"zh_TW", Language::ZhHant},     // POSIX spelling
        {"zh-Hantx", Language::ZhHans},  // whole subtags only
        {"zh-t", Language::ZhHans},
        {"DE_de", Language::De},
        {"en-US", Language::En},
        {"en-GB", Language::En},
        {"fil-PH", Language::En},  // three-letter primary language
        {"nb-NO", Language::En},
        {"uk-UA", Language::En},
        {"d", Language::En},
        {"", Language::En},
        {"-de", Language::En},
        {"d\xEF\xBF\xBD", Language::En},  // two characters, but not two bytes
        {"\xC3\x84-DE", Language::En},    // non-ASCII letters are not folded
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(language_from_locale_name(c.locale), c.expected);
    }
}

// Every locale name a row claims chooses that row however the system spells it, with or without a
// region after it: no other row's name takes it.
TEST(LanguageFromLocaleName, EveryRowsLocaleNamesChooseIt) {
    for (const LanguageRow& row : language_rows) {
        for (const std::string_view name : row.locale_names) {
            std::string posix(name);
            std::ranges::replace(posix, '-', '_');
            for (const std::string& spelling :
                 {std::string(name), ascii_upper(name), posix, std::string(name) + "-QQ"}) {
                SCOPED_TRACE(spelling);
                EXPECT_EQ(language_from_locale_name(spelling), row.language);
            }
        }
    }
}

}  // namespace
}  // namespace vantrell
