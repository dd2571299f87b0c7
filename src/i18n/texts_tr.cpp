/*
 * Provides the Turkish interface texts as one constant UiText, with the word order and case
 * endings arranged around the values and choices that complete them.
 */
#include "i18n/texts.hpp"

namespace vantrell {

// Turkish puts case endings on the noun, and their vowels depend on the word. So the endings sit
// on fixed words, never on a placeholder: get_name says "{name} uzantısını al", which holds
// whatever the name is. For the same reason convert_to, save_to and shrink_label end in a colon,
// and what comes after it needs no ending. A noun stays singular after a number, so convert_one
// and convert_n differ just in the number: 5 for {n} gives "5 fotoğrafı dönüştür".
constinit const UiText texts_tr{
    .add_photos = "Fotoğraf ekle…",
    .add_folder = "Klasör ekle…",
    .clear = "Temizle",
    .drop_hint = "Fotoğrafları veya klasörleri buraya bırakın",
    .remove_from_list = "Listeden kaldır",
    .install_then = "Yükleyin, ardından",
    .try_again = "Yeniden dene",
    .convert_to = "Şuna dönüştür:",
    .quality_label = "kalite",
    .shrink_label = "Uzun kenar en fazla şu olacak şekilde küçült:",
    .save_to = "Kayıt yeri:",
    .same_folder = "özgün dosyayla aynı klasör",
    .another_folder = "başka bir klasör…",
    .converting_left = "Dönüştürülüyor… {n} kaldı",
    .convert_label = "Dönüştür",
    .convert_one = "1 fotoğrafı dönüştür",
    .convert_n = "{n} fotoğrafı dönüştür",
    .open_folder = "Klasörü aç",
    .n_converted = "{n} dönüştürüldü",
    .converted_and_failed = "{n} dönüştürüldü, {failed} dönüştürülemedi",
    .auto_update_label = "Otomatik güncelle",
    .auto_update_hint = "Yaklaşık günde bir kez yeni sürümleri denetler ve arka planda yükler.",
    .waiting = "Bekliyor",
    .converting = "Dönüştürülüyor…",
    .converted_to = "{name} olarak dönüştürüldü",
    .row_place = "{n} / {count}",
    .needs_extension = "Bir Windows uzantısı gerekiyor",
    .cannot_read = "Bu dosya okunamadı",
    .images_filter = "Görüntüler",
    .all_files_filter = "Tüm dosyalar",
    .lossless = "kayıpsız",
    .heic_needs =
        "Windows'un HEIC fotoğraflarını okuyabilmesi için Microsoft'un HEIF Image Extension ve "
        "HEVC Video Extensions uzantıları gerekir.",
    .avif_needs =
        "Windows'un AVIF görüntülerini okuyabilmesi için Microsoft'un AV1 Video Extension uzantısı "
        "gerekir.",
    .jxl_needs =
        "Windows'un JXL görüntülerini okuyabilmesi için Microsoft'un JPEG XL Image Extension "
        "uzantısı gerekir.",
    .get_name = "{name} uzantısını al",
    .get_name_free = "{name} uzantısını al (ücretsiz)",
    .language_label = "Dil",
};

}  // namespace vantrell
