/*
 * Gives the interface its Simplified Chinese texts as one compile-time UiText, using full-width
 * punctuation within the Chinese sentences.
 */
#include "i18n/texts.hpp"

namespace vantrell {

// Nouns have no plural, so convert_n with 1 for {n} reads exactly as convert_one. Counts of photos
// take the measure word 张, while row_place counts items with 项: 3 and 12 give "第 3 项，共 12 项". A
// space separates Latin words and numbers from Chinese characters, also where heic_needs joins two
// literals after "HEIC".
constinit const UiText texts_zh_hans{
    .add_photos = "添加照片…",
    .add_folder = "添加文件夹…",
    .clear = "清空",
    .drop_hint = "将照片或文件夹拖放到此处",
    .remove_from_list = "从列表中移除",
    .install_then = "安装后",
    .try_again = "重试",
    .convert_to = "转换为",
    .quality_label = "质量",
    .shrink_label = "缩小，使长边不超过",
    .save_to = "保存到",
    .same_folder = "原文件所在的文件夹",
    .another_folder = "其他文件夹…",
    .converting_left = "正在转换… 还剩 {n} 张",
    .convert_label = "转换",
    .convert_one = "转换 1 张照片",
    .convert_n = "转换 {n} 张照片",
    .open_folder = "打开文件夹",
    .n_converted = "已转换 {n} 张",
    .converted_and_failed = "已转换 {n} 张，{failed} 张未能转换",
    .auto_update_label = "自动更新",
    .auto_update_hint = "大约每天检查一次新版本，并在后台安装。",
    .waiting = "等待中",
    .converting = "正在转换…",
    .converted_to = "已转换为 {name}",
    .row_place = "第 {n} 项，共 {count} 项",
    .needs_extension = "需要 Windows 扩展",
    .cannot_read = "无法读取此文件",
    .images_filter = "图像",
    .all_files_filter = "所有文件",
    .lossless = "无损",
    .heic_needs =
        "Windows 需要 Microsoft 的 HEIF Image Extension 和 HEVC Video Extensions 才能读取 HEIC "
        "照片。",
    .avif_needs = "Windows 需要 Microsoft 的 AV1 Video Extension 才能读取 AVIF 图像。",
    .jxl_needs = "Windows 需要 Microsoft 的 JPEG XL Image Extension 才能读取 JXL 图像。",
    .get_name = "获取 {name}",
    .get_name_free = "获取 {name}（免费）",
    .language_label = "语言",
};

}  // namespace vantrell
