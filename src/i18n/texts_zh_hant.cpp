/*
 * Carries the Traditional Chinese interface texts in a constant UiText of its own, with vocabulary
 * that differs from the Simplified one and not just its characters.
 */
#include "i18n/texts.hpp"

namespace vantrell {

// Converting the Simplified texts character by character would not give these: a folder is 資料夾
// here and 文件夹 there, a photo 相片 and not 照片, an extension 延伸模組 and not 扩展. A changed text
// therefore has to be worded anew in both. Placeholder names stay in Latin letters, unlike the
// words around them: 5 and 2 turn converted_and_failed into "已轉換 5 張，2 張未能轉換".
constinit const UiText texts_zh_hant{
    .add_photos = "新增相片…",
    .add_folder = "新增資料夾…",
    .clear = "清除",
    .drop_hint = "將相片或資料夾拖放到這裡",
    .remove_from_list = "從清單中移除",
    .install_then = "安裝後",
    .try_again = "重試",
    .convert_to = "轉換為",
    .quality_label = "品質",
    .shrink_label = "縮小，使長邊不超過",
    .save_to = "儲存到",
    .same_folder = "原始檔所在的資料夾",
    .another_folder = "其他資料夾…",
    .converting_left = "正在轉換… 還剩 {n} 張",
    .convert_label = "轉換",
    .convert_one = "轉換 1 張相片",
    .convert_n = "轉換 {n} 張相片",
    .open_folder = "開啟資料夾",
    .n_converted = "已轉換 {n} 張",
    .converted_and_failed = "已轉換 {n} 張，{failed} 張未能轉換",
    .auto_update_label = "自動更新",
    .auto_update_hint = "大約每天檢查一次新版本，並在背景安裝。",
    .waiting = "等待中",
    .converting = "正在轉換…",
    .converted_to = "已轉換為 {name}",
    .row_place = "第 {n} 項，共 {count} 項",
    .needs_extension = "需要 Windows 延伸模組",
    .cannot_read = "無法讀取此檔案",
    .images_filter = "影像",
    .all_files_filter = "所有檔案",
    .lossless = "無損",
    .heic_needs =
        "Windows 需要 Microsoft 的 HEIF Image Extension 和 HEVC Video Extensions 才能讀取 HEIC "
        "相片。",
    .avif_needs = "Windows 需要 Microsoft 的 AV1 Video Extension 才能讀取 AVIF 影像。",
    .jxl_needs = "Windows 需要 Microsoft 的 JPEG XL Image Extension 才能讀取 JXL 影像。",
    .get_name = "取得 {name}",
    .get_name_free = "取得 {name}（免費）",
    .language_label = "語言",
};

}  // namespace vantrell
