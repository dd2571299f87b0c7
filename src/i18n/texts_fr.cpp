/*
 * Holds the French interface texts as one constant table that lives for the whole run. The wording
 * and the place of each "{key}" mark belong to the language, while the keys themselves are shared
 * with the other tables.
 */
#include "i18n/texts.hpp"

namespace vantrell {

// The marks can move within a sentence but must keep their spelling: a key that matches no pair
// stays visible, braces included. With n = 2 and count = 7, row_place gives "2 sur 7". The counted
// texts agree with "photos", hence "restantes" and "converties". Where a long text is split, the
// space at the end of one literal separates it from the next.
constinit const UiText texts_fr{
    .add_photos = "Ajouter des photos…",
    .add_folder = "Ajouter un dossier…",
    .clear = "Vider",
    .drop_hint = "Déposez des photos ou des dossiers ici",
    .remove_from_list = "Retirer de la liste",
    .install_then = "Installez, puis",
    .try_again = "Réessayer",
    .convert_to = "Convertir en",
    .quality_label = "qualité",
    .shrink_label = "Réduire pour que le plus grand côté fasse au plus",
    .save_to = "Enregistrer dans",
    .same_folder = "le même dossier que l'original",
    .another_folder = "un autre dossier…",
    .converting_left = "Conversion… {n} restantes",
    .convert_label = "Convertir",
    .convert_one = "Convertir 1 photo",
    .convert_n = "Convertir {n} photos",
    .open_folder = "Ouvrir le dossier",
    .n_converted = "{n} converties",
    .converted_and_failed = "{n} converties, {failed} non converties",
    .auto_update_label = "Mettre à jour automatiquement",
    .auto_update_hint =
        "Recherche les nouvelles versions environ une fois par jour et les installe en "
        "arrière-plan.",
    .waiting = "En attente",
    .converting = "Conversion…",
    .converted_to = "converti en {name}",
    .row_place = "{n} sur {count}",
    .needs_extension = "Extension Windows requise",
    .cannot_read = "Impossible de lire ce fichier",
    .images_filter = "Images",
    .all_files_filter = "Tous les fichiers",
    .lossless = "sans perte",
    .heic_needs =
        "Windows a besoin des extensions HEIF Image Extension et HEVC Video Extensions de "
        "Microsoft pour lire les photos HEIC.",
    .avif_needs =
        "Windows a besoin de l'extension AV1 Video Extension de Microsoft pour lire les images "
        "AVIF.",
    .jxl_needs =
        "Windows a besoin de l'extension JPEG XL Image Extension de Microsoft pour lire les images "
        "JXL.",
    .get_name = "Obtenir {name}",
    .get_name_free = "Obtenir {name} (gratuit)",
    .language_label = "Langue",
};

}  // namespace vantrell
