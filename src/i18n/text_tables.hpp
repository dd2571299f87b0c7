#pragma once

#include "i18n/texts.hpp"

// One table per language, each in a file of its own.
namespace vantrell {

extern const UiText english_texts;
extern const UiText german_texts;
extern const UiText french_texts;
extern const UiText spanish_texts;
extern const UiText italian_texts;
extern const UiText portuguese_texts;
extern const UiText dutch_texts;
extern const UiText polish_texts;
extern const UiText turkish_texts;
extern const UiText russian_texts;
extern const UiText japanese_texts;
extern const UiText korean_texts;
extern const UiText simplified_chinese_texts;
extern const UiText traditional_chinese_texts;

}  // namespace vantrell
