/*
 * Holds the Japanese interface texts as one constant table. Word order differs from the European
 * tables, which works because values are matched to marks by key and not by position.
 */
#include "i18n/texts.hpp"

namespace vantrell {

// row_place names the total first: n = 2 and count = 9 give "9件中2件目". Counts of photos carry the
// counter "枚" directly after the mark, so the inserted value should be the bare number. A space
// before a closing quote in a split text is kept when the literals are joined.
constinit const UiText texts_ja{
    .add_photos = "写真を追加…",
    .add_folder = "フォルダーを追加…",
    .clear = "クリア",
    .drop_hint = "写真またはフォルダーをここにドロップ",
    .remove_from_list = "一覧から削除",
    .install_then = "インストール後に",
    .try_again = "再試行",
    .convert_to = "変換先の形式",
    .quality_label = "品質",
    .shrink_label = "長辺が次の値以下になるよう縮小",
    .save_to = "保存先",
    .same_folder = "元の写真と同じフォルダー",
    .another_folder = "別のフォルダー…",
    .converting_left = "変換中… 残り{n}枚",
    .convert_label = "変換",
    .convert_one = "1枚を変換",
    .convert_n = "{n}枚を変換",
    .open_folder = "フォルダーを開く",
    .n_converted = "{n}枚を変換済み",
    .converted_and_failed = "{n}枚を変換済み、{failed}枚は変換できませんでした",
    .auto_update_label = "自動的に更新する",
    .auto_update_hint =
        "1日に1回ほど新しいバージョンを確認し、バックグラウンドでインストールします。",
    .waiting = "待機中",
    .converting = "変換中…",
    .converted_to = "{name} に変換済み",
    .row_place = "{count}件中{n}件目",
    .needs_extension = "Windows の拡張機能が必要です",
    .cannot_read = "このファイルを読み込めませんでした",
    .images_filter = "画像",
    .all_files_filter = "すべてのファイル",
    .lossless = "ロスレス",
    .heic_needs =
        "HEIC の写真を読み込むには、Microsoft の HEIF Image Extension と HEVC Video Extensions "
        "が必要です。",
    .avif_needs = "AVIF の画像を読み込むには、Microsoft の AV1 Video Extension が必要です。",
    .jxl_needs = "JXL の画像を読み込むには、Microsoft の JPEG XL Image Extension が必要です。",
    .get_name = "{name} を入手",
    .get_name_free = "{name} を入手（無料）",
    .language_label = "言語",
};

}  // namespace vantrell
