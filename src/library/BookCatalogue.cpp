/*
 * Keeps the built-in book table as constant data and copies it into a catalogue object on request.
 * The copy shifts each entry by one place, so a book's slot equals its number, while the table
 * itself counts from 0. A catalogue object holds blank entries until Fill has run, and row does
 * not check for that.
 */
#include "library/BookCatalogue.h"

#include <stdexcept>

namespace {

// Title, file stem, code, last opening page, last page, remote folder.
// Rows 30 and 31 are listed without page numbers: they are not on the site yet.
const BookEntry kRows[] = {
    {"La casa sul lago", "Lacasasullago", "001WK3DEGZ", 18, 359, "libro01"},
    {"Il silenzio delle maree", "Ilsilenziodellemaree", "002PCF54ER", 18, 349, "libro02"},
    {"Nebbia a Trieste", "NebbiaaTrieste", "003DHQD3DQ", 18, 312, "libro03"},
    {"L'ultima estate di Caterina", "LultimaestatediCaterina", "004U4KHVMG", 20, 342, "libro04"},
    {"Ombre sul Po", "OmbresulPo", "005GEDP95W", 24, 353, "libro05"},
    {"Città di vetro", "Cittàdivetro", "006ZVRMRFV", 24, 338, "libro06"},
    {"Il giardino dei limoni", "Ilgiardinodeilimoni", "0076UEH4LX", 20, 357, "libro07"},
    {"Lettere da Palermo", "LetteredaPalermo", "0084CEWXY9", 24, 303, "libro08"},
    {"Sotto il cielo di Bari", "SottoilcielodiBari", "009FT8EDV6", 22, 344, "libro09"},
    {"La notte, il mare", "Lanotteilmare", "010YB7YLH9", 18, 322, "libro10"},
    {"Perché partire", "Perchépartire", "011UJR339F", 20, 352, "libro11"},
    {"Il treno delle sei", "Iltrenodellesei", "0123TJ5T4Y", 24, 324, "libro12"},
    {"Vento di tramontana", "Ventoditramontana", "013KFMKQQA", 24, 318, "libro13"},
    {"L'isola che non c'è", "Lisolachenoncè", "014SUAK4ZW", 20, 360, "libro14"},
    {"Una stanza in via Roma", "UnastanzainviaRoma", "015D73333G", 24, 346, "libro15"},
    {"Il ritorno", "Ilritorno", "016DNEP6LH", 22, 301, "libro16"},
    {"Fiori d'inverno", "Fioridinverno", "017GAKGZBE", 20, 343, "libro17"},
    {"Memorie di un orologiaio", "Memoriediunorologiaio", "018KSYZ8HH", 24, 354, "libro18"},
    {"La signora del terzo piano", "Lasignoradelterzopiano", "01988VFKGX", 22, 356, "libro19"},
    {"Sabbia, sale e silenzio", "Sabbiasaleesilenzio", "020LBPZKBV", 18, 328, "libro20"},
    {"Il ponte sull'Adige", "IlpontesullAdige", "021ZLYQXQN", 20, 346, "libro21"},
    {"Quando tornerà la primavera", "Quandotorneràlaprimavera", "022QN9YBBT", 24, 328, "libro22"},
    {"Caffè amaro", "Caffèamaro", "023NY6YZFQ", 18, 324, "libro23"},
    {"Il figlio del fornaio", "Ilfigliodelfornaio", "0248NXP8A8", 22, 305, "libro24"},
    {"Le stagioni di Matilde", "LestagionidiMatilde", "025H2N8M5X", 18, 345, "libro25"},
    {"Nessuno è innocente", "Nessunoèinnocente", "02673FLLJB", 20, 354, "libro26"},
    {"La bottega dell'antiquario", "Labottegadellantiquario", "027K8YKJBA", 18, 312, "libro27"},
    {"Storia di un amore a Venezia", "StoriadiunamoreaVenezia", "0285NPBSPU", 20, 336, "libro28"},
    {"Gli ultimi giorni di Villa Serena", "GliultimigiornidiVillaSerena", "029S4JDY74", 20, 314,
     "libro29"},
    {"Il custode del faro", "Ilcustodedelfaro", "030B6MAKMK", 0, 0, "libro30"},
    {"Il viaggio di Tommaso", "IlviaggiodiTommaso", "031DW8GDRN", 0, 0, "libro31"},
};
// Fill reads kRows[0] to kRows[kBooks - 1], so a short table would be read past its end and a long
// one would lose its last rows. A new book needs a higher kBooks, and kSlots must stay above it.
static_assert(std::size(kRows) == BookCatalogue::kBooks);

}  // namespace

void BookCatalogue::Fill() {
    for (int i = 1; i <= kBooks; ++i) {
        // Book 1 comes from kRows[0] and book 31 from kRows[30]. A second Fill writes the same
        // values again.
        rows_[i] = kRows[i - 1];
    }
}

// The reference points into this object and must not outlive it; a later Fill assigns to the same
// entry.
const BookEntry& BookCatalogue::row(int index) const {
    // Slot 0 passes this check and yields the blank entry.
    if (index < 0 || index >= kSlots) {
        throw std::out_of_range("book catalogue index out of range");
    }
    return rows_[index];
}

std::span<const BookEntry> BookCatalogue::builtInRows() {
    // Position 0 here matches row(1) of a filled catalogue. The span views static data, so it does
    // not depend on a catalogue object.
    return kRows;
}
