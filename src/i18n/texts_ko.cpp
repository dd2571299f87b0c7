/*
 * Holds the Korean interface texts as one constant table. Its marks stand where Korean grammar
 * wants them, and fill_placeholders finds them by key wherever they are.
 */
#include "i18n/texts.hpp"

namespace vantrell {

// row_place puts the total first, so n = 2 and count = 9 give "9개 중 2번째". converted_to writes the
// particle as "(으)로" because the right form depends on the final sound of the inserted name, which
// is not known here. Photo counts attach "장" straight to the number.
constinit const UiText texts_ko{
    .add_photos = "사진 추가…",
    .add_folder = "폴더 추가…",
    .clear = "지우기",
    .drop_hint = "사진이나 폴더를 여기에 놓으세요",
    .remove_from_list = "목록에서 제거",
    .install_then = "설치한 다음",
    .try_again = "다시 시도",
    .convert_to = "변환 형식",
    .quality_label = "품질",
    .shrink_label = "긴 변이 다음 크기를 넘지 않게 축소",
    .save_to = "저장 위치",
    .same_folder = "원본과 같은 폴더",
    .another_folder = "다른 폴더…",
    .converting_left = "변환 중… {n}장 남음",
    .convert_label = "변환",
    .convert_one = "1장 변환",
    .convert_n = "{n}장 변환",
    .open_folder = "폴더 열기",
    .n_converted = "{n}장 변환됨",
    .converted_and_failed = "{n}장 변환됨, {failed}장 변환 실패",
    .auto_update_label = "자동으로 업데이트",
    .auto_update_hint = "하루에 한 번 정도 새 버전을 확인하고 백그라운드에서 설치합니다.",
    .waiting = "대기 중",
    .converting = "변환 중…",
    .converted_to = "{name}(으)로 변환됨",
    .row_place = "{count}개 중 {n}번째",
    .needs_extension = "Windows 확장이 필요합니다",
    .cannot_read = "이 파일을 읽을 수 없습니다",
    .images_filter = "이미지",
    .all_files_filter = "모든 파일",
    .lossless = "무손실",
    .heic_needs =
        "HEIC 사진을 읽으려면 Microsoft의 HEIF Image Extension과 HEVC Video Extensions가 "
        "필요합니다.",
    .avif_needs = "AVIF 이미지를 읽으려면 Microsoft의 AV1 Video Extension이 필요합니다.",
    .jxl_needs = "JXL 이미지를 읽으려면 Microsoft의 JPEG XL Image Extension이 필요합니다.",
    .get_name = "{name} 받기",
    .get_name_free = "{name} 받기(무료)",
    .language_label = "언어",
};

}  // namespace vantrell
