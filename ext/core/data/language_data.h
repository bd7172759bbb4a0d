// Each algorithm's codes, built-in stop list and rules of preparation, for the analysis core.
// Written by tools/core_data.py from the package's own tables; do not edit.
#pragma once

#include <cstddef>

namespace lexvale::core::language_data {

struct Reading {
    char32_t written;
    const char* read;  // UTF-8
};

struct Language {
    const char* algorithm;
    const char* const* codes;  // ISO 639 codes, null-terminated
    const char* const* stop_words;  // the built-in stop list, null-terminated; null where there is none
    const char32_t* kept_joiners;
    std::size_t kept_joiner_count;
    bool dotted_i;
    const char32_t* mutation_letters;
    std::size_t mutation_letter_count;
    const char32_t* mutated_vowels;
    std::size_t mutated_vowel_count;
    const char* const* prefix_words;  // null-terminated
    const Reading* readings;  // what the algorithm reads a character as
    std::size_t reading_count;
};

inline constexpr const char* codes_0[] = {"ar", "ara", nullptr};
inline constexpr char32_t kept_joiners_0[] = {0x0};
inline constexpr char32_t mutation_letters_0[] = {0x0};
inline constexpr char32_t mutated_vowels_0[] = {0x0};
inline constexpr const char* prefix_words_0[] = {nullptr};
inline constexpr Reading readings_0[] = {{0, nullptr}};

inline constexpr const char* codes_1[] = {"hy", "arm", "hye", nullptr};
inline constexpr char32_t kept_joiners_1[] = {0x0};
inline constexpr char32_t mutation_letters_1[] = {0x0};
inline constexpr char32_t mutated_vowels_1[] = {0x0};
inline constexpr const char* prefix_words_1[] = {nullptr};
inline constexpr Reading readings_1[] = {{0, nullptr}};

inline constexpr const char* codes_2[] = {"eu", "baq", "eus", nullptr};
inline constexpr char32_t kept_joiners_2[] = {0x0};
inline constexpr char32_t mutation_letters_2[] = {0x0};
inline constexpr char32_t mutated_vowels_2[] = {0x0};
inline constexpr const char* prefix_words_2[] = {nullptr};
inline constexpr Reading readings_2[] = {{0, nullptr}};

inline constexpr const char* codes_3[] = {"ca", "cat", nullptr};
inline constexpr char32_t kept_joiners_3[] = {0x0};
inline constexpr char32_t mutation_letters_3[] = {0x0};
inline constexpr char32_t mutated_vowels_3[] = {0x0};
inline constexpr const char* prefix_words_3[] = {nullptr};
inline constexpr Reading readings_3[] = {{0, nullptr}};

inline constexpr const char* codes_4[] = {"cs", "ces", "cze", nullptr};
inline constexpr char32_t kept_joiners_4[] = {0x0};
inline constexpr char32_t mutation_letters_4[] = {0x0};
inline constexpr char32_t mutated_vowels_4[] = {0x0};
inline constexpr const char* prefix_words_4[] = {nullptr};
inline constexpr Reading readings_4[] = {{0, nullptr}};

inline constexpr const char* codes_5[] = {"da", "dan", nullptr};
inline constexpr const char* stop_words_5[] = {
    "og", "i", "jeg", "det", "at", "en", "den", "til",
    "er", "som", "p\303\245", "de", "med", "han", "af", "for",
    "ikke", "der", "var", "mig", "sig", "men", "et", "har",
    "om", "vi", "min", "havde", "ham", "hun", "nu", "over",
    "da", "fra", "du", "ud", "sin", "dem", "os", "op",
    "man", "hans", "hvor", "eller", "hvad", "skal", "selv", "her",
    "alle", "vil", "blev", "kunne", "ind", "n\303\245r", "v\303\246re", "dog",
    "noget", "ville", "jo", "deres", "efter", "ned", "skulle", "denne",
    "end", "dette", "mit", "ogs\303\245", "under", "have", "dig", "anden",
    "hende", "mine", "alt", "meget", "sit", "sine", "vor", "mod",
    "disse", "hvis", "din", "nogle", "hos", "blive", "mange", "ad",
    "bliver", "hendes", "v\303\246ret", "thi", "jer", "s\303\245dan",
    nullptr,
};
inline constexpr char32_t kept_joiners_5[] = {0x0};
inline constexpr char32_t mutation_letters_5[] = {0x0};
inline constexpr char32_t mutated_vowels_5[] = {0x0};
inline constexpr const char* prefix_words_5[] = {nullptr};
inline constexpr Reading readings_5[] = {{0, nullptr}};

inline constexpr const char* codes_6[] = {"nl", "dut", "nld", nullptr};
inline constexpr const char* stop_words_6[] = {
    "de", "en", "van", "ik", "te", "dat", "die", "in",
    "een", "hij", "het", "niet", "zijn", "is", "was", "op",
    "aan", "met", "als", "voor", "had", "er", "maar", "om",
    "hem", "dan", "zou", "of", "wat", "mijn", "men", "dit",
    "zo", "door", "over", "ze", "zich", "bij", "ook", "tot",
    "je", "mij", "uit", "der", "daar", "haar", "naar", "heb",
    "hoe", "heeft", "hebben", "deze", "u", "want", "nog", "zal",
    "me", "zij", "nu", "ge", "geen", "omdat", "iets", "worden",
    "toch", "al", "waren", "veel", "meer", "doen", "toen", "moet",
    "ben", "zonder", "kan", "hun", "dus", "alles", "onder", "ja",
    "eens", "hier", "wie", "werd", "altijd", "doch", "wordt", "wezen",
    "kunnen", "ons", "zelf", "tegen", "na", "reeds", "wil", "kon",
    "niets", "uw", "iemand", "geweest", "andere",
    nullptr,
};
inline constexpr char32_t kept_joiners_6[] = {0x0};
inline constexpr char32_t mutation_letters_6[] = {0x0};
inline constexpr char32_t mutated_vowels_6[] = {0x0};
inline constexpr const char* prefix_words_6[] = {nullptr};
inline constexpr Reading readings_6[] = {{0, nullptr}};

inline constexpr const char* codes_7[] = {nullptr};
inline constexpr const char* stop_words_7[] = {
    "de", "en", "van", "ik", "te", "dat", "die", "in",
    "een", "hij", "het", "niet", "zijn", "is", "was", "op",
    "aan", "met", "als", "voor", "had", "er", "maar", "om",
    "hem", "dan", "zou", "of", "wat", "mijn", "men", "dit",
    "zo", "door", "over", "ze", "zich", "bij", "ook", "tot",
    "je", "mij", "uit", "der", "daar", "haar", "naar", "heb",
    "hoe", "heeft", "hebben", "deze", "u", "want", "nog", "zal",
    "me", "zij", "nu", "ge", "geen", "omdat", "iets", "worden",
    "toch", "al", "waren", "veel", "meer", "doen", "toen", "moet",
    "ben", "zonder", "kan", "hun", "dus", "alles", "onder", "ja",
    "eens", "hier", "wie", "werd", "altijd", "doch", "wordt", "wezen",
    "kunnen", "ons", "zelf", "tegen", "na", "reeds", "wil", "kon",
    "niets", "uw", "iemand", "geweest", "andere",
    nullptr,
};
inline constexpr char32_t kept_joiners_7[] = {0x0};
inline constexpr char32_t mutation_letters_7[] = {0x0};
inline constexpr char32_t mutated_vowels_7[] = {0x0};
inline constexpr const char* prefix_words_7[] = {nullptr};
inline constexpr Reading readings_7[] = {{0xe1, "a"}, {0xe4, "a"}, {0xe9, "e"}, {0xeb, "e"}, {0xed, "i"}, {0xef, "i"}, {0xf3, "o"}, {0xf6, "o"}, {0xfa, "u"}, {0xfc, "u"}};

inline constexpr const char* codes_8[] = {"en", "eng", nullptr};
inline constexpr const char* stop_words_8[] = {
    "i", "me", "my", "myself", "we", "our", "ours", "ourselves",
    "you", "your", "yours", "yourself", "yourselves", "he", "him", "his",
    "himself", "she", "her", "hers", "herself", "it", "its", "itself",
    "they", "them", "their", "theirs", "themselves", "what", "which", "who",
    "whom", "this", "that", "these", "those", "am", "is", "are",
    "was", "were", "be", "been", "being", "have", "has", "had",
    "having", "do", "does", "did", "doing", "would", "should", "could",
    "ought", "i'm", "you're", "he's", "she's", "it's", "we're", "they're",
    "i've", "you've", "we've", "they've", "i'd", "you'd", "he'd", "she'd",
    "we'd", "they'd", "i'll", "you'll", "he'll", "she'll", "we'll", "they'll",
    "isn't", "aren't", "wasn't", "weren't", "hasn't", "haven't", "hadn't", "doesn't",
    "don't", "didn't", "won't", "wouldn't", "shan't", "shouldn't", "can't", "cannot",
    "couldn't", "mustn't", "let's", "that's", "who's", "what's", "here's", "there's",
    "when's", "where's", "why's", "how's", "a", "an", "the", "and",
    "but", "if", "or", "because", "as", "until", "while", "of",
    "at", "by", "for", "with", "about", "against", "between", "into",
    "through", "during", "before", "after", "above", "below", "to", "from",
    "up", "down", "in", "out", "on", "off", "over", "under",
    "again", "further", "then", "once", "here", "there", "when", "where",
    "why", "how", "all", "any", "both", "each", "few", "more",
    "most", "other", "some", "such", "no", "nor", "not", "only",
    "own", "same", "so", "than", "too", "very",
    nullptr,
};
inline constexpr char32_t kept_joiners_8[] = {0x0};
inline constexpr char32_t mutation_letters_8[] = {0x0};
inline constexpr char32_t mutated_vowels_8[] = {0x0};
inline constexpr const char* prefix_words_8[] = {nullptr};
inline constexpr Reading readings_8[] = {{0, nullptr}};

inline constexpr const char* codes_9[] = {"eo", "epo", nullptr};
inline constexpr char32_t kept_joiners_9[] = {0x0};
inline constexpr char32_t mutation_letters_9[] = {0x0};
inline constexpr char32_t mutated_vowels_9[] = {0x0};
inline constexpr const char* prefix_words_9[] = {nullptr};
inline constexpr Reading readings_9[] = {{0, nullptr}};

inline constexpr const char* codes_10[] = {"et", "est", nullptr};
inline constexpr char32_t kept_joiners_10[] = {0x0};
inline constexpr char32_t mutation_letters_10[] = {0x0};
inline constexpr char32_t mutated_vowels_10[] = {0x0};
inline constexpr const char* prefix_words_10[] = {nullptr};
inline constexpr Reading readings_10[] = {{0, nullptr}};

inline constexpr const char* codes_11[] = {"fi", "fin", nullptr};
inline constexpr const char* stop_words_11[] = {
    "olla", "olen", "olet", "on", "olemme", "olette", "ovat", "ole",
    "oli", "olisi", "olisit", "olisin", "olisimme", "olisitte", "olisivat", "olit",
    "olin", "olimme", "olitte", "olivat", "ollut", "olleet", "en", "et",
    "ei", "emme", "ette", "eiv\303\244t", "min\303\244", "minun", "minut", "minua",
    "minussa", "minusta", "minuun", "minulla", "minulta", "minulle", "sin\303\244", "sinun",
    "sinut", "sinua", "sinussa", "sinusta", "sinuun", "sinulla", "sinulta", "sinulle",
    "h\303\244n", "h\303\244nen", "h\303\244net", "h\303\244nt\303\244", "h\303\244ness\303\244", "h\303\244nest\303\244", "h\303\244neen", "h\303\244nell\303\244",
    "h\303\244nelt\303\244", "h\303\244nelle", "me", "meid\303\244n", "meid\303\244t", "meit\303\244", "meiss\303\244", "meist\303\244",
    "meihin", "meill\303\244", "meilt\303\244", "meille", "te", "teid\303\244n", "teid\303\244t", "teit\303\244",
    "teiss\303\244", "teist\303\244", "teihin", "teill\303\244", "teilt\303\244", "teille", "he", "heid\303\244n",
    "heid\303\244t", "heit\303\244", "heiss\303\244", "heist\303\244", "heihin", "heill\303\244", "heilt\303\244", "heille",
    "t\303\244m\303\244", "t\303\244m\303\244n", "t\303\244t\303\244", "t\303\244ss\303\244", "t\303\244st\303\244", "t\303\244h\303\244n", "t\303\244ll\303\244", "t\303\244lt\303\244",
    "t\303\244lle", "t\303\244n\303\244", "t\303\244ksi", "tuo", "tuon", "tuota", "tuossa", "tuosta",
    "tuohon", "tuolla", "tuolta", "tuolle", "tuona", "tuoksi", "se", "sen",
    "sit\303\244", "siin\303\244", "siit\303\244", "siihen", "sill\303\244", "silt\303\244", "sille", "siksi",
    "n\303\244m\303\244", "n\303\244iden", "n\303\244it\303\244", "n\303\244iss\303\244", "n\303\244ist\303\244", "n\303\244ihin", "n\303\244ill\303\244", "n\303\244ilt\303\244",
    "n\303\244ille", "n\303\244in\303\244", "n\303\244iksi", "nuo", "noiden", "noita", "noissa", "noista",
    "noihin", "noilla", "noilta", "noille", "noina", "noiksi", "ne", "niiden",
    "niit\303\244", "niiss\303\244", "niist\303\244", "niihin", "niill\303\244", "niilt\303\244", "niille", "niin\303\244",
    "niiksi", "kuka", "kenen", "kenet", "ket\303\244", "keness\303\244", "kenest\303\244", "keneen",
    "kenell\303\244", "kenelt\303\244", "kenelle", "kenen\303\244", "keneksi", "ketk\303\244", "keiden", "keit\303\244",
    "keiss\303\244", "keist\303\244", "keihin", "keill\303\244", "keilt\303\244", "keille", "kein\303\244", "keiksi",
    "mik\303\244", "mink\303\244", "mit\303\244", "miss\303\244", "mist\303\244", "mihin", "mill\303\244", "milt\303\244",
    "mille", "miksi", "mitk\303\244", "joka", "jonka", "jota", "jossa", "josta",
    "johon", "jolla", "jolta", "jolle", "jona", "joksi", "jotka", "joiden",
    "joita", "joissa", "joista", "joihin", "joilla", "joilta", "joille", "joina",
    "joiksi", "ett\303\244", "ja", "jos", "joten", "koska", "kuin", "mutta",
    "niin", "sek\303\244", "tai", "vaan", "vai", "vaikka", "kanssa", "mukaan",
    "noin", "poikki", "yli", "kun", "nyt", "itse",
    nullptr,
};
inline constexpr char32_t kept_joiners_11[] = {0x0};
inline constexpr char32_t mutation_letters_11[] = {0x0};
inline constexpr char32_t mutated_vowels_11[] = {0x0};
inline constexpr const char* prefix_words_11[] = {nullptr};
inline constexpr Reading readings_11[] = {{0, nullptr}};

inline constexpr const char* codes_12[] = {"fr", "fra", "fre", nullptr};
inline constexpr const char* stop_words_12[] = {
    "au", "aux", "avec", "ce", "ces", "dans", "de", "des",
    "du", "elle", "en", "et", "eux", "il", "je", "la",
    "le", "leur", "lui", "ma", "mais", "me", "m\303\252me", "mes",
    "moi", "mon", "ne", "nos", "notre", "nous", "on", "ou",
    "par", "pas", "pour", "qu", "que", "qui", "sa", "se",
    "ses", "sur", "ta", "te", "tes", "toi", "ton", "tu",
    "un", "une", "vos", "votre", "vous", "c", "d", "j",
    "l", "\303\240", "m", "n", "s", "t", "y", "\303\251t\303\251e",
    "\303\251t\303\251es", "\303\251tant", "suis", "es", "\303\252tes", "sont", "serai", "seras",
    "sera", "serons", "serez", "seront", "serais", "serait", "serions", "seriez",
    "seraient", "\303\251tais", "\303\251tait", "\303\251tions", "\303\251tiez", "\303\251taient", "fus", "fut",
    "f\303\273mes", "f\303\273tes", "furent", "sois", "soit", "soyons", "soyez", "soient",
    "fusse", "fusses", "fussions", "fussiez", "fussent", "ayant", "eu", "eue",
    "eues", "eus", "ai", "avons", "avez", "ont", "aurai", "aurons",
    "aurez", "auront", "aurais", "aurait", "aurions", "auriez", "auraient", "avais",
    "avait", "aviez", "avaient", "eut", "e\303\273mes", "e\303\273tes", "eurent", "aie",
    "aies", "ait", "ayons", "ayez", "aient", "eusse", "eusses", "e\303\273t",
    "eussions", "eussiez", "eussent", "ceci", "cela", "cel\303\240", "cet", "cette",
    "ici", "ils", "les", "leurs", "quel", "quels", "quelle", "quelles",
    "sans", "soi",
    nullptr,
};
inline constexpr char32_t kept_joiners_12[] = {0x0};
inline constexpr char32_t mutation_letters_12[] = {0x0};
inline constexpr char32_t mutated_vowels_12[] = {0x0};
inline constexpr const char* prefix_words_12[] = {nullptr};
inline constexpr Reading readings_12[] = {{0, nullptr}};

inline constexpr const char* codes_13[] = {"de", "deu", "ger", nullptr};
inline constexpr const char* stop_words_13[] = {
    "aber", "alle", "allem", "allen", "aller", "alles", "als", "also",
    "am", "an", "ander", "andere", "anderem", "anderen", "anderer", "anderes",
    "anderm", "andern", "anderr", "anders", "auch", "auf", "aus", "bei",
    "bin", "bis", "bist", "da", "damit", "dann", "der", "den",
    "des", "dem", "die", "das", "da\303\237", "derselbe", "derselben", "denselben",
    "desselben", "demselben", "dieselbe", "dieselben", "dasselbe", "dazu", "dein", "deine",
    "deinem", "deinen", "deiner", "deines", "denn", "derer", "dessen", "dich",
    "dir", "du", "dies", "diese", "diesem", "diesen", "dieser", "dieses",
    "doch", "dort", "durch", "ein", "eine", "einem", "einen", "einer",
    "eines", "einig", "einige", "einigem", "einigen", "einiger", "einiges", "einmal",
    "er", "ihn", "ihm", "es", "etwas", "euer", "eure", "eurem",
    "euren", "eurer", "eures", "f\303\274r", "gegen", "gewesen", "hab", "habe",
    "haben", "hat", "hatte", "hatten", "hier", "hin", "hinter", "ich",
    "mich", "mir", "ihr", "ihre", "ihrem", "ihren", "ihrer", "ihres",
    "euch", "im", "in", "indem", "ins", "ist", "jede", "jedem",
    "jeden", "jeder", "jedes", "jene", "jenem", "jenen", "jener", "jenes",
    "jetzt", "kann", "kein", "keine", "keinem", "keinen", "keiner", "keines",
    "k\303\266nnen", "k\303\266nnte", "machen", "man", "manche", "manchem", "manchen", "mancher",
    "manches", "mein", "meine", "meinem", "meinen", "meiner", "meines", "mit",
    "muss", "musste", "nach", "nicht", "nichts", "noch", "nun", "nur",
    "ob", "oder", "ohne", "sehr", "sein", "seine", "seinem", "seinen",
    "seiner", "seines", "selbst", "sich", "sie", "ihnen", "sind", "so",
    "solche", "solchem", "solchen", "solcher", "solches", "soll", "sollte", "sondern",
    "sonst", "\303\274ber", "um", "und", "uns", "unse", "unsem", "unsen",
    "unser", "unses", "unter", "viel", "vom", "von", "vor", "w\303\244hrend",
    "war", "waren", "warst", "was", "weg", "weil", "weiter", "welche",
    "welchem", "welchen", "welcher", "welches", "wenn", "werde", "werden", "wie",
    "wieder", "will", "wir", "wird", "wirst", "wo", "wollen", "wollte",
    "w\303\274rde", "w\303\274rden", "zu", "zum", "zur", "zwar", "zwischen", "dass",
    nullptr,
};
inline constexpr char32_t kept_joiners_13[] = {0x0};
inline constexpr char32_t mutation_letters_13[] = {0x0};
inline constexpr char32_t mutated_vowels_13[] = {0x0};
inline constexpr const char* prefix_words_13[] = {nullptr};
inline constexpr Reading readings_13[] = {{0xdf, "ss"}};

inline constexpr const char* codes_14[] = {"el", "ell", "gre", nullptr};
inline constexpr char32_t kept_joiners_14[] = {0x0};
inline constexpr char32_t mutation_letters_14[] = {0x0};
inline constexpr char32_t mutated_vowels_14[] = {0x0};
inline constexpr const char* prefix_words_14[] = {nullptr};
inline constexpr Reading readings_14[] = {{0x3ac, "\316\261"}, {0x3ad, "\316\265"}, {0x3ae, "\316\267"}, {0x3af, "\316\271"}, {0x3b0, "\317\205"}, {0x3cb, "\317\205"}, {0x3cc, "\316\277"}, {0x3cd, "\317\205"}, {0x3ce, "\317\211"}, {0x3c2, "\317\203"}};

inline constexpr const char* codes_15[] = {"hi", "hin", nullptr};
inline constexpr char32_t kept_joiners_15[] = {0x200c, 0x200d};
inline constexpr char32_t mutation_letters_15[] = {0x0};
inline constexpr char32_t mutated_vowels_15[] = {0x0};
inline constexpr const char* prefix_words_15[] = {nullptr};
inline constexpr Reading readings_15[] = {{0, nullptr}};

inline constexpr const char* codes_16[] = {"hu", "hun", nullptr};
inline constexpr const char* stop_words_16[] = {
    "a", "ahogy", "ahol", "aki", "akik", "akkor", "alatt", "\303\241ltal",
    "\303\241ltal\303\241ban", "amely", "amelyek", "amelyekben", "amelyeket", "amelyet", "amelynek", "ami",
    "amit", "amolyan", "am\303\255g", "amikor", "\303\241t", "abban", "ahhoz", "annak",
    "arra", "arr\303\263l", "az", "azok", "azon", "azt", "azzal", "az\303\251rt",
    "azt\303\241n", "azut\303\241n", "azonban", "b\303\241r", "be", "bel\303\274l", "benne", "cikk",
    "cikkek", "cikkeket", "csak", "de", "e", "eddig", "eg\303\251sz", "egy",
    "egyes", "egyetlen", "egy\303\251b", "egyik", "egyre", "ekkor", "el", "el\303\251g",
    "ellen", "el\305\221", "el\305\221sz\303\266r", "el\305\221tt", "els\305\221", "\303\251n", "\303\251ppen", "ebben",
    "ehhez", "emilyen", "ennek", "erre", "ez", "ezt", "ezek", "ezen",
    "ezzel", "ez\303\251rt", "\303\251s", "fel", "fel\303\251", "hanem", "hiszen", "hogy",
    "hogyan", "igen", "\303\255gy", "illetve", "ill.", "ill", "ilyen", "ilyenkor",
    "ison", "ism\303\251t", "itt", "j\303\263", "j\303\263l", "jobban", "kell", "kellett",
    "kereszt\303\274l", "keress\303\274nk", "ki", "k\303\255v\303\274l", "k\303\266z\303\266tt", "k\303\266z\303\274l", "legal\303\241bb", "lehet",
    "lehetett", "legyen", "lenne", "lenni", "lesz", "lett", "maga", "mag\303\241t",
    "majd", "m\303\241r", "m\303\241s", "m\303\241sik", "meg", "m\303\251g", "mellett", "mert",
    "mely", "melyek", "mi", "mit", "m\303\255g", "mi\303\251rt", "milyen", "mikor",
    "minden", "mindent", "mindenki", "mindig", "mint", "mintha", "mivel", "most",
    "nagy", "nagyobb", "nagyon", "ne", "n\303\251ha", "nekem", "neki", "nem",
    "n\303\251h\303\241ny", "n\303\251lk\303\274l", "nincs", "olyan", "ott", "\303\266ssze", "\305\221", "\305\221k",
    "\305\221ket", "pedig", "persze", "r\303\241", "s", "saj\303\241t", "sem", "semmi",
    "sok", "sokat", "sokkal", "sz\303\241m\303\241ra", "szemben", "szerint", "szinte", "tal\303\241n",
    "teh\303\241t", "teljes", "tov\303\241bb", "tov\303\241bb\303\241", "t\303\266bb", "\303\272gy", "ugyanis", "\303\272j",
    "\303\272jabb", "\303\272jra", "ut\303\241n", "ut\303\241na", "utols\303\263", "vagy", "vagyis", "valaki",
    "valami", "valamint", "val\303\263", "vagyok", "van", "vannak", "volt", "voltam",
    "voltak", "voltunk", "vissza", "vele", "viszont", "volna",
    nullptr,
};
inline constexpr char32_t kept_joiners_16[] = {0x0};
inline constexpr char32_t mutation_letters_16[] = {0x0};
inline constexpr char32_t mutated_vowels_16[] = {0x0};
inline constexpr const char* prefix_words_16[] = {nullptr};
inline constexpr Reading readings_16[] = {{0, nullptr}};

inline constexpr const char* codes_17[] = {"id", "ind", nullptr};
inline constexpr const char* stop_words_17[] = {
    "yang", "dan", "di", "dari", "ini", "pada", "kepada", "ada",
    "adalah", "dengan", "untuk", "dalam", "oleh", "sebagai", "juga", "ke",
    "atau", "tidak", "itu", "sebuah", "tersebut", "dapat", "ia", "telah",
    "satu", "memiliki", "mereka", "bahwa", "lebih", "karena", "seorang", "akan",
    "seperti", "secara", "kemudian", "beberapa", "banyak", "antara", "setelah", "yaitu",
    "hanya", "hingga", "serta", "sama", "dia", "tetapi", "namun", "melalui",
    "bisa", "sehingga", "ketika", "suatu", "sendiri", "bagi", "semua", "harus",
    "setiap", "maka", "maupun", "tanpa", "saja", "jika", "bukan", "belum",
    "sedangkan", "yakni", "meskipun", "hampir", "kita", "demikian", "daripada", "apa",
    "ialah", "sana", "begitu", "seseorang", "selain", "terlalu", "ataupun", "saya",
    "bila", "bagaimana", "tapi", "apabila", "kalau", "kami", "melainkan", "boleh",
    "aku", "anda", "kamu", "beliau", "kalian",
    nullptr,
};
inline constexpr char32_t kept_joiners_17[] = {0x0};
inline constexpr char32_t mutation_letters_17[] = {0x0};
inline constexpr char32_t mutated_vowels_17[] = {0x0};
inline constexpr const char* prefix_words_17[] = {nullptr};
inline constexpr Reading readings_17[] = {{0, nullptr}};

inline constexpr const char* codes_18[] = {"ga", "gle", nullptr};
inline constexpr const char* stop_words_18[] = {
    "a", "ach", "ag", "agus", "an", "aon", "ar", "arna",
    "as", "b'", "ba", "beirt", "bh\303\272r", "caoga", "ceathair", "ceathrar",
    "chomh", "cht\303\263", "chuig", "chun", "cois", "c\303\251ad", "c\303\272ig", "c\303\272igear",
    "d'", "daichead", "dar", "de", "deich", "deichni\303\272r", "den", "dh\303\241",
    "do", "don", "dt\303\255", "d\303\241", "d\303\241r", "d\303\263", "faoi", "faoin",
    "faoina", "faoin\303\241r", "fara", "fiche", "gach", "gan", "go", "gur",
    "haon", "hocht", "i", "iad", "idir", "in", "ina", "ins",
    "in\303\241r", "is", "le", "leis", "lena", "len\303\241r", "m'", "mar",
    "mo", "m\303\251", "na", "nach", "naoi", "naon\303\272r", "n\303\241", "n\303\255",
    "n\303\255or", "n\303\263", "n\303\263cha", "ocht", "ochtar", "os", "roimh", "sa",
    "seacht", "seachtar", "seacht\303\263", "seasca", "seisear", "siad", "sibh", "sinn",
    "sna", "s\303\251", "s\303\255", "tar", "thar", "th\303\272", "tri\303\272r", "tr\303\255",
    "tr\303\255na", "tr\303\255n\303\241r", "tr\303\255ocha", "t\303\272", "um", "\303\241r", "\303\251", "\303\251is",
    "\303\255", "\303\263", "\303\263n", "\303\263na", "\303\263n\303\241r",
    nullptr,
};
inline constexpr char32_t kept_joiners_18[] = {0x0};
inline constexpr char32_t mutation_letters_18[] = {0x6e, 0x74};
inline constexpr char32_t mutated_vowels_18[] = {0x41, 0x45, 0x49, 0x4f, 0x55, 0xc1, 0xc9, 0xcd, 0xd3, 0xda};
inline constexpr const char* prefix_words_18[] = {"h", "n", "t", nullptr};
inline constexpr Reading readings_18[] = {{0, nullptr}};

inline constexpr const char* codes_19[] = {"it", "ita", nullptr};
inline constexpr const char* stop_words_19[] = {
    "ad", "al", "allo", "ai", "agli", "all", "agl", "alla",
    "alle", "con", "col", "coi", "da", "dal", "dallo", "dai",
    "dagli", "dall", "dagl", "dalla", "dalle", "di", "del", "dello",
    "dei", "degli", "dell", "degl", "della", "delle", "in", "nel",
    "nello", "nei", "negli", "nell", "negl", "nella", "nelle", "su",
    "sul", "sullo", "sui", "sugli", "sull", "sugl", "sulla", "sulle",
    "per", "tra", "contro", "io", "tu", "lui", "lei", "noi",
    "voi", "loro", "mio", "mia", "miei", "mie", "tuo", "tua",
    "tuoi", "tue", "suo", "sua", "suoi", "sue", "nostro", "nostra",
    "nostri", "nostre", "vostro", "vostra", "vostri", "vostre", "mi", "ti",
    "ci", "vi", "lo", "la", "li", "le", "gli", "ne",
    "il", "un", "uno", "una", "ma", "ed", "se", "perch\303\251",
    "anche", "come", "dov", "dove", "che", "chi", "cui", "non",
    "pi\303\271", "quale", "quanto", "quanti", "quanta", "quante", "quello", "quelli",
    "quella", "quelle", "questo", "questi", "questa", "queste", "si", "tutto",
    "tutti", "a", "c", "e", "i", "l", "o", "ho",
    "hai", "ha", "abbiamo", "avete", "hanno", "abbia", "abbiate", "abbiano",
    "avr\303\262", "avrai", "avr\303\240", "avremo", "avrete", "avranno", "avrei", "avresti",
    "avrebbe", "avremmo", "avreste", "avrebbero", "avevo", "avevi", "aveva", "avevamo",
    "avevate", "avevano", "ebbi", "avesti", "ebbe", "avemmo", "aveste", "ebbero",
    "avessi", "avesse", "avessimo", "avessero", "avendo", "avuto", "avuta", "avuti",
    "avute", "sono", "sei", "\303\250", "siamo", "siete", "sia", "siate",
    "siano", "sar\303\262", "sarai", "sar\303\240", "saremo", "sarete", "saranno", "sarei",
    "saresti", "sarebbe", "saremmo", "sareste", "sarebbero", "ero", "eri", "era",
    "eravamo", "eravate", "erano", "fui", "fosti", "fu", "fummo", "foste",
    "furono", "fossi", "fosse", "fossimo", "fossero", "essendo", "faccio", "fai",
    "facciamo", "fanno", "faccia", "facciate", "facciano", "far\303\262", "farai", "far\303\240",
    "faremo", "farete", "faranno", "farei", "faresti", "farebbe", "faremmo", "fareste",
    "farebbero", "facevo", "facevi", "faceva", "facevamo", "facevate", "facevano", "feci",
    "facesti", "fece", "facemmo", "faceste", "fecero", "facessi", "facesse", "facessimo",
    "facessero", "facendo", "sto", "stai", "sta", "stiamo", "stanno", "stia",
    "stiate", "stiano", "star\303\262", "starai", "star\303\240", "staremo", "starete", "staranno",
    "starei", "staresti", "starebbe", "staremmo", "stareste", "starebbero", "stavo", "stavi",
    "stava", "stavamo", "stavate", "stavano", "stetti", "stesti", "stette", "stemmo",
    "steste", "stettero", "stessi", "stesse", "stessimo", "stessero", "stando",
    nullptr,
};
inline constexpr char32_t kept_joiners_19[] = {0x0};
inline constexpr char32_t mutation_letters_19[] = {0x0};
inline constexpr char32_t mutated_vowels_19[] = {0x0};
inline constexpr const char* prefix_words_19[] = {nullptr};
inline constexpr Reading readings_19[] = {{0, nullptr}};

inline constexpr const char* codes_20[] = {"lt", "lit", nullptr};
inline constexpr char32_t kept_joiners_20[] = {0x0};
inline constexpr char32_t mutation_letters_20[] = {0x0};
inline constexpr char32_t mutated_vowels_20[] = {0x0};
inline constexpr const char* prefix_words_20[] = {nullptr};
inline constexpr Reading readings_20[] = {{0, nullptr}};

inline constexpr const char* codes_21[] = {"ne", "nep", nullptr};
inline constexpr char32_t kept_joiners_21[] = {0x200c, 0x200d};
inline constexpr char32_t mutation_letters_21[] = {0x0};
inline constexpr char32_t mutated_vowels_21[] = {0x0};
inline constexpr const char* prefix_words_21[] = {nullptr};
inline constexpr Reading readings_21[] = {{0, nullptr}};

inline constexpr const char* codes_22[] = {"no", "nor", nullptr};
inline constexpr const char* stop_words_22[] = {
    "og", "i", "jeg", "det", "at", "en", "et", "den",
    "til", "er", "som", "p\303\245", "de", "med", "han", "av",
    "ikke", "ikkje", "der", "s\303\245", "var", "meg", "seg", "men",
    "ett", "har", "om", "vi", "min", "mitt", "ha", "hadde",
    "hun", "n\303\245", "over", "da", "ved", "fra", "du", "ut",
    "sin", "dem", "oss", "opp", "man", "kan", "hans", "hvor",
    "eller", "hva", "skal", "selv", "sj\303\270l", "her", "alle", "vil",
    "bli", "ble", "blei", "blitt", "kunne", "inn", "n\303\245r", "v\303\246re",
    "kom", "noen", "noe", "ville", "dere", "deres", "kun", "ja",
    "etter", "ned", "skulle", "denne", "for", "deg", "si", "sine",
    "sitt", "mot", "\303\245", "meget", "hvorfor", "dette", "disse", "uten",
    "hvordan", "ingen", "din", "ditt", "blir", "samme", "hvilken", "hvilke",
    "s\303\245nn", "inni", "mellom", "v\303\245r", "hver", "hvem", "vors", "hvis",
    "b\303\245de", "bare", "enn", "fordi", "f\303\270r", "mange", "ogs\303\245", "slik",
    "v\303\246rt", "b\303\245e", "begge", "siden", "dykk", "dykkar", "dei", "deira",
    "deires", "deim", "di", "d\303\245", "eg", "ein", "eit", "eitt",
    "elles", "honom", "hj\303\245", "ho", "hoe", "henne", "hennar", "hennes",
    "hoss", "hossen", "ingi", "inkje", "korleis", "korso", "kva", "kvar",
    "kvarhelst", "kven", "kvi", "kvifor", "me", "medan", "mi", "mine",
    "mykje", "no", "nokon", "noka", "nokor", "noko", "nokre", "sia",
    "sidan", "so", "somt", "somme", "um", "upp", "vere", "vore",
    "verte", "vort", "varte", "vart",
    nullptr,
};
inline constexpr char32_t kept_joiners_22[] = {0x0};
inline constexpr char32_t mutation_letters_22[] = {0x0};
inline constexpr char32_t mutated_vowels_22[] = {0x0};
inline constexpr const char* prefix_words_22[] = {nullptr};
inline constexpr Reading readings_22[] = {{0, nullptr}};

inline constexpr const char* codes_23[] = {"fa", "fas", nullptr};
inline constexpr char32_t kept_joiners_23[] = {0x200c};
inline constexpr char32_t mutation_letters_23[] = {0x0};
inline constexpr char32_t mutated_vowels_23[] = {0x0};
inline constexpr const char* prefix_words_23[] = {nullptr};
inline constexpr Reading readings_23[] = {{0x623, "\330\247"}, {0x625, "\330\247"}, {0x624, "\331\210"}, {0x626, "\333\214"}, {0x64a, "\333\214"}, {0x643, "\332\251"}, {0x629, "\331\207"}};

inline constexpr const char* codes_24[] = {"pl", "pol", nullptr};
inline constexpr char32_t kept_joiners_24[] = {0x0};
inline constexpr char32_t mutation_letters_24[] = {0x0};
inline constexpr char32_t mutated_vowels_24[] = {0x0};
inline constexpr const char* prefix_words_24[] = {nullptr};
inline constexpr Reading readings_24[] = {{0, nullptr}};

inline constexpr const char* codes_25[] = {nullptr};
inline constexpr const char* stop_words_25[] = {
    "i", "me", "my", "myself", "we", "our", "ours", "ourselves",
    "you", "your", "yours", "yourself", "yourselves", "he", "him", "his",
    "himself", "she", "her", "hers", "herself", "it", "its", "itself",
    "they", "them", "their", "theirs", "themselves", "what", "which", "who",
    "whom", "this", "that", "these", "those", "am", "is", "are",
    "was", "were", "be", "been", "being", "have", "has", "had",
    "having", "do", "does", "did", "doing", "would", "should", "could",
    "ought", "i'm", "you're", "he's", "she's", "it's", "we're", "they're",
    "i've", "you've", "we've", "they've", "i'd", "you'd", "he'd", "she'd",
    "we'd", "they'd", "i'll", "you'll", "he'll", "she'll", "we'll", "they'll",
    "isn't", "aren't", "wasn't", "weren't", "hasn't", "haven't", "hadn't", "doesn't",
    "don't", "didn't", "won't", "wouldn't", "shan't", "shouldn't", "can't", "cannot",
    "couldn't", "mustn't", "let's", "that's", "who's", "what's", "here's", "there's",
    "when's", "where's", "why's", "how's", "a", "an", "the", "and",
    "but", "if", "or", "because", "as", "until", "while", "of",
    "at", "by", "for", "with", "about", "against", "between", "into",
    "through", "during", "before", "after", "above", "below", "to", "from",
    "up", "down", "in", "out", "on", "off", "over", "under",
    "again", "further", "then", "once", "here", "there", "when", "where",
    "why", "how", "all", "any", "both", "each", "few", "more",
    "most", "other", "some", "such", "no", "nor", "not", "only",
    "own", "same", "so", "than", "too", "very",
    nullptr,
};
inline constexpr char32_t kept_joiners_25[] = {0x0};
inline constexpr char32_t mutation_letters_25[] = {0x0};
inline constexpr char32_t mutated_vowels_25[] = {0x0};
inline constexpr const char* prefix_words_25[] = {nullptr};
inline constexpr Reading readings_25[] = {{0, nullptr}};

inline constexpr const char* codes_26[] = {"pt", "por", nullptr};
inline constexpr const char* stop_words_26[] = {
    "de", "a", "o", "que", "e", "do", "da", "em",
    "um", "para", "com", "n\303\243o", "uma", "os", "no", "se",
    "na", "por", "mais", "as", "dos", "como", "mas", "ao",
    "ele", "das", "\303\240", "seu", "sua", "ou", "quando", "muito",
    "nos", "j\303\241", "eu", "tamb\303\251m", "s\303\263", "pelo", "pela", "at\303\251",
    "isso", "ela", "entre", "depois", "sem", "mesmo", "aos", "seus",
    "quem", "nas", "me", "esse", "eles", "voc\303\252", "essa", "num",
    "nem", "suas", "meu", "\303\240s", "minha", "numa", "pelos", "elas",
    "qual", "n\303\263s", "lhe", "deles", "essas", "esses", "pelas", "este",
    "dele", "tu", "te", "voc\303\252s", "vos", "lhes", "meus", "minhas",
    "teu", "tua", "teus", "tuas", "nosso", "nossa", "nossos", "nossas",
    "dela", "delas", "esta", "estes", "estas", "aquele", "aquela", "aqueles",
    "aquelas", "isto", "aquilo", "estou", "est\303\241", "estamos", "est\303\243o", "estive",
    "esteve", "estivemos", "estiveram", "estava", "est\303\241vamos", "estavam", "estivera", "estiv\303\251ramos",
    "esteja", "estejamos", "estejam", "estivesse", "estiv\303\251ssemos", "estivessem", "estiver", "estivermos",
    "estiverem", "hei", "h\303\241", "havemos", "h\303\243o", "houve", "houvemos", "houveram",
    "houvera", "houv\303\251ramos", "haja", "hajamos", "hajam", "houvesse", "houv\303\251ssemos", "houvessem",
    "houver", "houvermos", "houverem", "houverei", "houver\303\241", "houveremos", "houver\303\243o", "houveria",
    "houver\303\255amos", "houveriam", "sou", "somos", "s\303\243o", "era", "\303\251ramos", "eram",
    "fui", "foi", "fomos", "foram", "fora", "f\303\264ramos", "seja", "sejamos",
    "sejam", "fosse", "f\303\264ssemos", "fossem", "for", "formos", "forem", "serei",
    "ser\303\241", "seremos", "ser\303\243o", "seria", "ser\303\255amos", "seriam", "tenho", "tem",
    "temos", "t\303\251m", "tinha", "t\303\255nhamos", "tinham", "tive", "teve", "tivemos",
    "tiveram", "tivera", "tiv\303\251ramos", "tenha", "tenhamos", "tenham", "tivesse", "tiv\303\251ssemos",
    "tivessem", "tiver", "tivermos", "tiverem", "terei", "ter\303\241", "teremos", "ter\303\243o",
    "teria", "ter\303\255amos", "teriam",
    nullptr,
};
inline constexpr char32_t kept_joiners_26[] = {0x0};
inline constexpr char32_t mutation_letters_26[] = {0x0};
inline constexpr char32_t mutated_vowels_26[] = {0x0};
inline constexpr const char* prefix_words_26[] = {nullptr};
inline constexpr Reading readings_26[] = {{0, nullptr}};

inline constexpr const char* codes_27[] = {"ro", "ron", "rum", nullptr};
inline constexpr char32_t kept_joiners_27[] = {0x0};
inline constexpr char32_t mutation_letters_27[] = {0x0};
inline constexpr char32_t mutated_vowels_27[] = {0x0};
inline constexpr const char* prefix_words_27[] = {nullptr};
inline constexpr Reading readings_27[] = {{0, nullptr}};

inline constexpr const char* codes_28[] = {"ru", "rus", nullptr};
inline constexpr const char* stop_words_28[] = {
    "\320\270", "\320\262", "\320\262\320\276", "\320\275\320\265", "\321\207\321\202\320\276", "\320\276\320\275", "\320\275\320\260", "\321\217",
    "\321\201", "\321\201\320\276", "\320\272\320\260\320\272", "\320\260", "\321\202\320\276", "\320\262\321\201\320\265", "\320\276\320\275\320\260", "\321\202\320\260\320\272",
    "\320\265\320\263\320\276", "\320\275\320\276", "\320\264\320\260", "\321\202\321\213", "\320\272", "\321\203", "\320\266\320\265", "\320\262\321\213",
    "\320\267\320\260", "\320\261\321\213", "\320\277\320\276", "\321\202\320\276\320\273\321\214\320\272\320\276", "\320\265\320\265", "\320\274\320\275\320\265", "\320\261\321\213\320\273\320\276", "\320\262\320\276\321\202",
    "\320\276\321\202", "\320\274\320\265\320\275\321\217", "\320\265\321\211\320\265", "\320\275\320\265\321\202", "\320\276", "\320\270\320\267", "\320\265\320\274\321\203", "\321\202\320\265\320\277\320\265\321\200\321\214",
    "\320\272\320\276\320\263\320\264\320\260", "\320\264\320\260\320\266\320\265", "\320\275\321\203", "\320\262\320\264\321\200\321\203\320\263", "\320\273\320\270", "\320\265\321\201\320\273\320\270", "\321\203\320\266\320\265", "\320\270\320\273\320\270",
    "\320\275\320\270", "\320\261\321\213\321\202\321\214", "\320\261\321\213\320\273", "\320\275\320\265\320\263\320\276", "\320\264\320\276", "\320\262\320\260\321\201", "\320\275\320\270\320\261\321\203\320\264\321\214", "\320\276\320\277\321\217\321\202\321\214",
    "\321\203\320\266", "\320\262\320\260\320\274", "\321\201\320\272\320\260\320\267\320\260\320\273", "\320\262\320\265\320\264\321\214", "\321\202\320\260\320\274", "\320\277\320\276\321\202\320\276\320\274", "\321\201\320\265\320\261\321\217", "\320\275\320\270\321\207\320\265\320\263\320\276",
    "\320\265\320\271", "\320\274\320\276\320\266\320\265\321\202", "\320\276\320\275\320\270", "\321\202\321\203\321\202", "\320\263\320\264\320\265", "\320\265\321\201\321\202\321\214", "\320\275\320\260\320\264\320\276", "\320\275\320\265\320\271",
    "\320\264\320\273\321\217", "\320\274\321\213", "\321\202\320\265\320\261\321\217", "\320\270\321\205", "\321\207\320\265\320\274", "\320\261\321\213\320\273\320\260", "\321\201\320\260\320\274", "\321\207\321\202\320\276\320\261",
    "\320\261\320\265\320\267", "\320\261\321\203\320\264\321\202\320\276", "\321\207\320\265\320\273\320\276\320\262\320\265\320\272", "\321\207\320\265\320\263\320\276", "\321\200\320\260\320\267", "\321\202\320\276\320\266\320\265", "\321\201\320\265\320\261\320\265", "\320\277\320\276\320\264",
    "\320\266\320\270\320\267\320\275\321\214", "\320\261\321\203\320\264\320\265\321\202", "\320\266", "\321\202\320\276\320\263\320\264\320\260", "\320\272\321\202\320\276", "\321\215\321\202\320\276\321\202", "\320\263\320\276\320\262\320\276\321\200\320\270\320\273", "\321\202\320\276\320\263\320\276",
    "\320\277\320\276\321\202\320\276\320\274\321\203", "\321\215\321\202\320\276\320\263\320\276", "\320\272\320\260\320\272\320\276\320\271", "\321\201\320\276\320\262\321\201\320\265\320\274", "\320\275\320\270\320\274", "\320\267\320\264\320\265\321\201\321\214", "\321\215\321\202\320\276\320\274", "\320\276\320\264\320\270\320\275",
    "\320\277\320\276\321\207\321\202\320\270", "\320\274\320\276\320\271", "\321\202\320\265\320\274", "\321\207\321\202\320\276\320\261\321\213", "\320\275\320\265\320\265", "\320\272\320\260\320\266\320\265\321\202\321\201\321\217", "\321\201\320\265\320\271\321\207\320\260\321\201", "\320\261\321\213\320\273\320\270",
    "\320\272\321\203\320\264\320\260", "\320\267\320\260\321\207\320\265\320\274", "\321\201\320\272\320\260\320\267\320\260\321\202\321\214", "\320\262\321\201\320\265\321\205", "\320\275\320\270\320\272\320\276\320\263\320\264\320\260", "\321\201\320\265\320\263\320\276\320\264\320\275\321\217", "\320\274\320\276\320\266\320\275\320\276", "\320\277\321\200\320\270",
    "\320\275\320\260\320\272\320\276\320\275\320\265\321\206", "\320\264\320\262\320\260", "\320\276\320\261", "\320\264\321\200\321\203\320\263\320\276\320\271", "\321\205\320\276\321\202\321\214", "\320\277\320\276\321\201\320\273\320\265", "\320\275\320\260\320\264", "\320\261\320\276\320\273\321\214\321\210\320\265",
    "\321\202\320\276\321\202", "\321\207\320\265\321\200\320\265\320\267", "\321\215\321\202\320\270", "\320\275\320\260\321\201", "\320\277\321\200\320\276", "\320\262\321\201\320\265\320\263\320\276", "\320\275\320\270\321\205", "\320\272\320\260\320\272\320\260\321\217",
    "\320\274\320\275\320\276\320\263\320\276", "\321\200\320\260\320\267\320\262\320\265", "\321\201\320\272\320\260\320\267\320\260\320\273\320\260", "\321\202\321\200\320\270", "\321\215\321\202\321\203", "\320\274\320\276\321\217", "\320\262\320\277\321\200\320\276\321\207\320\265\320\274", "\321\205\320\276\321\200\320\276\321\210\320\276",
    "\321\201\320\262\320\276\321\216", "\321\215\321\202\320\276\320\271", "\320\277\320\265\321\200\320\265\320\264", "\320\270\320\275\320\276\320\263\320\264\320\260", "\320\273\321\203\321\207\321\210\320\265", "\321\207\321\203\321\202\321\214", "\321\202\320\276\320\274", "\320\275\320\265\320\273\321\214\320\267\321\217",
    "\321\202\320\260\320\272\320\276\320\271", "\320\270\320\274", "\320\261\320\276\320\273\320\265\320\265", "\320\262\321\201\320\265\320\263\320\264\320\260", "\320\272\320\276\320\275\320\265\321\207\320\275\320\276", "\320\262\321\201\321\216", "\320\274\320\265\320\266\320\264\321\203",
    nullptr,
};
inline constexpr char32_t kept_joiners_28[] = {0x0};
inline constexpr char32_t mutation_letters_28[] = {0x0};
inline constexpr char32_t mutated_vowels_28[] = {0x0};
inline constexpr const char* prefix_words_28[] = {nullptr};
inline constexpr Reading readings_28[] = {{0x451, "\320\265"}};

inline constexpr const char* codes_29[] = {"sr", "srp", nullptr};
inline constexpr char32_t kept_joiners_29[] = {0x0};
inline constexpr char32_t mutation_letters_29[] = {0x0};
inline constexpr char32_t mutated_vowels_29[] = {0x0};
inline constexpr const char* prefix_words_29[] = {nullptr};
inline constexpr Reading readings_29[] = {{0, nullptr}};

inline constexpr const char* codes_30[] = {"st", "sot", nullptr};
inline constexpr const char* stop_words_30[] = {
    "le", "ka", "ho", "ba", "ke", "sa", "a", "e",
    "o", "ha", "ya", "wa", "na", "se", "mo", "re",
    "la", "li", "bo", "me", "ma", "be", "ne", "ea",
    "oa", "tsa", "ena", "eona", "bona", "rona", "lona", "yona",
    "teng", "hape", "empa", "kapa", "esita", "feela", "jwale", "kahoo",
    "hobane", "haeba", "hore", "mme", "ntle", "kamora", "pele", "hona",
    "tseo", "seo", "eo", "yeo", "bao",
    nullptr,
};
inline constexpr char32_t kept_joiners_30[] = {0x0};
inline constexpr char32_t mutation_letters_30[] = {0x0};
inline constexpr char32_t mutated_vowels_30[] = {0x0};
inline constexpr const char* prefix_words_30[] = {nullptr};
inline constexpr Reading readings_30[] = {{0, nullptr}};

inline constexpr const char* codes_31[] = {"es", "spa", nullptr};
inline constexpr const char* stop_words_31[] = {
    "de", "la", "que", "el", "en", "y", "a", "los",
    "del", "se", "las", "por", "un", "para", "con", "no",
    "una", "su", "al", "lo", "como", "m\303\241s", "pero", "sus",
    "le", "ya", "o", "este", "s\303\255", "porque", "esta", "entre",
    "cuando", "muy", "sin", "sobre", "tambi\303\251n", "me", "hasta", "hay",
    "donde", "quien", "desde", "todo", "nos", "durante", "todos", "uno",
    "les", "ni", "contra", "otros", "ese", "eso", "ante", "ellos",
    "e", "esto", "m\303\255", "antes", "algunos", "qu\303\251", "unos", "yo",
    "otro", "otras", "otra", "\303\251l", "tanto", "esa", "estos", "mucho",
    "quienes", "nada", "muchos", "cual", "poco", "ella", "estar", "estas",
    "algunas", "algo", "nosotros", "mi", "mis", "t\303\272", "te", "ti",
    "tu", "tus", "ellas", "nosotras", "vosotros", "vosotras", "os", "m\303\255o",
    "m\303\255a", "m\303\255os", "m\303\255as", "tuyo", "tuya", "tuyos", "tuyas", "suyo",
    "suya", "suyos", "suyas", "nuestro", "nuestra", "nuestros", "nuestras", "vuestro",
    "vuestra", "vuestros", "vuestras", "esos", "esas", "estoy", "est\303\241s", "est\303\241",
    "estamos", "est\303\241is", "est\303\241n", "est\303\251", "est\303\251s", "estemos", "est\303\251is", "est\303\251n",
    "estar\303\251", "estar\303\241s", "estar\303\241", "estaremos", "estar\303\251is", "estar\303\241n", "estar\303\255a", "estar\303\255as",
    "estar\303\255amos", "estar\303\255ais", "estar\303\255an", "estaba", "estabas", "est\303\241bamos", "estabais", "estaban",
    "estuve", "estuviste", "estuvo", "estuvimos", "estuvisteis", "estuvieron", "estuviera", "estuvieras",
    "estuvi\303\251ramos", "estuvierais", "estuvieran", "estuviese", "estuvieses", "estuvi\303\251semos", "estuvieseis", "estuviesen",
    "estando", "estado", "estada", "estados", "estadas", "estad", "he", "has",
    "ha", "hemos", "hab\303\251is", "han", "haya", "hayas", "hayamos", "hay\303\241is",
    "hayan", "habr\303\251", "habr\303\241s", "habr\303\241", "habremos", "habr\303\251is", "habr\303\241n", "habr\303\255a",
    "habr\303\255as", "habr\303\255amos", "habr\303\255ais", "habr\303\255an", "hab\303\255a", "hab\303\255as", "hab\303\255amos", "hab\303\255ais",
    "hab\303\255an", "hube", "hubiste", "hubo", "hubimos", "hubisteis", "hubieron", "hubiera",
    "hubieras", "hubi\303\251ramos", "hubierais", "hubieran", "hubiese", "hubieses", "hubi\303\251semos", "hubieseis",
    "hubiesen", "habiendo", "habido", "habida", "habidos", "habidas", "soy", "eres",
    "es", "somos", "sois", "son", "sea", "seas", "seamos", "se\303\241is",
    "sean", "ser\303\251", "ser\303\241s", "ser\303\241", "seremos", "ser\303\251is", "ser\303\241n", "ser\303\255a",
    "ser\303\255as", "ser\303\255amos", "ser\303\255ais", "ser\303\255an", "era", "eras", "\303\251ramos", "erais",
    "eran", "fui", "fuiste", "fue", "fuimos", "fuisteis", "fueron", "fuera",
    "fueras", "fu\303\251ramos", "fuerais", "fueran", "fuese", "fueses", "fu\303\251semos", "fueseis",
    "fuesen", "siendo", "sido", "tengo", "tienes", "tiene", "tenemos", "ten\303\251is",
    "tienen", "tenga", "tengas", "tengamos", "teng\303\241is", "tengan", "tendr\303\251", "tendr\303\241s",
    "tendr\303\241", "tendremos", "tendr\303\251is", "tendr\303\241n", "tendr\303\255a", "tendr\303\255as", "tendr\303\255amos", "tendr\303\255ais",
    "tendr\303\255an", "ten\303\255a", "ten\303\255as", "ten\303\255amos", "ten\303\255ais", "ten\303\255an", "tuve", "tuviste",
    "tuvo", "tuvimos", "tuvisteis", "tuvieron", "tuviera", "tuvieras", "tuvi\303\251ramos", "tuvierais",
    "tuvieran", "tuviese", "tuvieses", "tuvi\303\251semos", "tuvieseis", "tuviesen", "teniendo", "tenido",
    "tenida", "tenidos", "tenidas", "tened",
    nullptr,
};
inline constexpr char32_t kept_joiners_31[] = {0x0};
inline constexpr char32_t mutation_letters_31[] = {0x0};
inline constexpr char32_t mutated_vowels_31[] = {0x0};
inline constexpr const char* prefix_words_31[] = {nullptr};
inline constexpr Reading readings_31[] = {{0, nullptr}};

inline constexpr const char* codes_32[] = {"sv", "swe", nullptr};
inline constexpr const char* stop_words_32[] = {
    "och", "det", "att", "i", "en", "jag", "hon", "som",
    "han", "p\303\245", "den", "med", "var", "sig", "f\303\266r", "s\303\245",
    "till", "\303\244r", "men", "ett", "om", "hade", "de", "av",
    "icke", "mig", "du", "henne", "d\303\245", "sin", "nu", "har",
    "inte", "hans", "honom", "skulle", "hennes", "d\303\244r", "min", "man",
    "ej", "vid", "kunde", "n\303\245got", "fr\303\245n", "ut", "n\303\244r", "efter",
    "upp", "vi", "dem", "vara", "vad", "\303\266ver", "\303\244n", "dig",
    "kan", "sina", "h\303\244r", "ha", "mot", "alla", "under", "n\303\245gon",
    "eller", "allt", "mycket", "sedan", "ju", "denna", "sj\303\244lv", "detta",
    "\303\245t", "utan", "varit", "hur", "ingen", "mitt", "ni", "bli",
    "blev", "oss", "din", "dessa", "n\303\245gra", "deras", "blir", "mina",
    "samma", "vilken", "er", "s\303\245dan", "v\303\245r", "blivit", "dess", "inom",
    "mellan", "s\303\245dant", "varf\303\266r", "varje", "vilka", "ditt", "vem", "vilket",
    "sitt", "s\303\245dana", "vart", "dina", "vars", "v\303\245rt", "v\303\245ra", "ert",
    "era", "vilkas",
    nullptr,
};
inline constexpr char32_t kept_joiners_32[] = {0x0};
inline constexpr char32_t mutation_letters_32[] = {0x0};
inline constexpr char32_t mutated_vowels_32[] = {0x0};
inline constexpr const char* prefix_words_32[] = {nullptr};
inline constexpr Reading readings_32[] = {{0, nullptr}};

inline constexpr const char* codes_33[] = {"ta", "tam", nullptr};
inline constexpr char32_t kept_joiners_33[] = {0x0};
inline constexpr char32_t mutation_letters_33[] = {0x0};
inline constexpr char32_t mutated_vowels_33[] = {0x0};
inline constexpr const char* prefix_words_33[] = {nullptr};
inline constexpr Reading readings_33[] = {{0, nullptr}};

inline constexpr const char* codes_34[] = {"tr", "tur", nullptr};
inline constexpr char32_t kept_joiners_34[] = {0x0};
inline constexpr char32_t mutation_letters_34[] = {0x0};
inline constexpr char32_t mutated_vowels_34[] = {0x0};
inline constexpr const char* prefix_words_34[] = {nullptr};
inline constexpr Reading readings_34[] = {{0, nullptr}};

inline constexpr const char* codes_35[] = {"yi", "yid", nullptr};
inline constexpr char32_t kept_joiners_35[] = {0x0};
inline constexpr char32_t mutation_letters_35[] = {0x0};
inline constexpr char32_t mutated_vowels_35[] = {0x0};
inline constexpr const char* prefix_words_35[] = {nullptr};
inline constexpr Reading readings_35[] = {{0, nullptr}};

inline constexpr Language languages[36] = {
    {"arabic", codes_0, nullptr, kept_joiners_0, 0, false, mutation_letters_0, 0, mutated_vowels_0, 0, prefix_words_0, readings_0, 0},
    {"armenian", codes_1, nullptr, kept_joiners_1, 0, false, mutation_letters_1, 0, mutated_vowels_1, 0, prefix_words_1, readings_1, 0},
    {"basque", codes_2, nullptr, kept_joiners_2, 0, false, mutation_letters_2, 0, mutated_vowels_2, 0, prefix_words_2, readings_2, 0},
    {"catalan", codes_3, nullptr, kept_joiners_3, 0, false, mutation_letters_3, 0, mutated_vowels_3, 0, prefix_words_3, readings_3, 0},
    {"czech", codes_4, nullptr, kept_joiners_4, 0, false, mutation_letters_4, 0, mutated_vowels_4, 0, prefix_words_4, readings_4, 0},
    {"danish", codes_5, stop_words_5, kept_joiners_5, 0, false, mutation_letters_5, 0, mutated_vowels_5, 0, prefix_words_5, readings_5, 0},
    {"dutch", codes_6, stop_words_6, kept_joiners_6, 0, false, mutation_letters_6, 0, mutated_vowels_6, 0, prefix_words_6, readings_6, 0},
    {"dutch_porter", codes_7, stop_words_7, kept_joiners_7, 0, false, mutation_letters_7, 0, mutated_vowels_7, 0, prefix_words_7, readings_7, 10},
    {"english", codes_8, stop_words_8, kept_joiners_8, 0, false, mutation_letters_8, 0, mutated_vowels_8, 0, prefix_words_8, readings_8, 0},
    {"esperanto", codes_9, nullptr, kept_joiners_9, 0, false, mutation_letters_9, 0, mutated_vowels_9, 0, prefix_words_9, readings_9, 0},
    {"estonian", codes_10, nullptr, kept_joiners_10, 0, false, mutation_letters_10, 0, mutated_vowels_10, 0, prefix_words_10, readings_10, 0},
    {"finnish", codes_11, stop_words_11, kept_joiners_11, 0, false, mutation_letters_11, 0, mutated_vowels_11, 0, prefix_words_11, readings_11, 0},
    {"french", codes_12, stop_words_12, kept_joiners_12, 0, false, mutation_letters_12, 0, mutated_vowels_12, 0, prefix_words_12, readings_12, 0},
    {"german", codes_13, stop_words_13, kept_joiners_13, 0, false, mutation_letters_13, 0, mutated_vowels_13, 0, prefix_words_13, readings_13, 1},
    {"greek", codes_14, nullptr, kept_joiners_14, 0, false, mutation_letters_14, 0, mutated_vowels_14, 0, prefix_words_14, readings_14, 10},
    {"hindi", codes_15, nullptr, kept_joiners_15, 2, false, mutation_letters_15, 0, mutated_vowels_15, 0, prefix_words_15, readings_15, 0},
    {"hungarian", codes_16, stop_words_16, kept_joiners_16, 0, false, mutation_letters_16, 0, mutated_vowels_16, 0, prefix_words_16, readings_16, 0},
    {"indonesian", codes_17, stop_words_17, kept_joiners_17, 0, false, mutation_letters_17, 0, mutated_vowels_17, 0, prefix_words_17, readings_17, 0},
    {"irish", codes_18, stop_words_18, kept_joiners_18, 0, false, mutation_letters_18, 2, mutated_vowels_18, 10, prefix_words_18, readings_18, 0},
    {"italian", codes_19, stop_words_19, kept_joiners_19, 0, false, mutation_letters_19, 0, mutated_vowels_19, 0, prefix_words_19, readings_19, 0},
    {"lithuanian", codes_20, nullptr, kept_joiners_20, 0, false, mutation_letters_20, 0, mutated_vowels_20, 0, prefix_words_20, readings_20, 0},
    {"nepali", codes_21, nullptr, kept_joiners_21, 2, false, mutation_letters_21, 0, mutated_vowels_21, 0, prefix_words_21, readings_21, 0},
    {"norwegian", codes_22, stop_words_22, kept_joiners_22, 0, false, mutation_letters_22, 0, mutated_vowels_22, 0, prefix_words_22, readings_22, 0},
    {"persian", codes_23, nullptr, kept_joiners_23, 1, false, mutation_letters_23, 0, mutated_vowels_23, 0, prefix_words_23, readings_23, 7},
    {"polish", codes_24, nullptr, kept_joiners_24, 0, false, mutation_letters_24, 0, mutated_vowels_24, 0, prefix_words_24, readings_24, 0},
    {"porter", codes_25, stop_words_25, kept_joiners_25, 0, false, mutation_letters_25, 0, mutated_vowels_25, 0, prefix_words_25, readings_25, 0},
    {"portuguese", codes_26, stop_words_26, kept_joiners_26, 0, false, mutation_letters_26, 0, mutated_vowels_26, 0, prefix_words_26, readings_26, 0},
    {"romanian", codes_27, nullptr, kept_joiners_27, 0, false, mutation_letters_27, 0, mutated_vowels_27, 0, prefix_words_27, readings_27, 0},
    {"russian", codes_28, stop_words_28, kept_joiners_28, 0, false, mutation_letters_28, 0, mutated_vowels_28, 0, prefix_words_28, readings_28, 1},
    {"serbian", codes_29, nullptr, kept_joiners_29, 0, false, mutation_letters_29, 0, mutated_vowels_29, 0, prefix_words_29, readings_29, 0},
    {"sesotho", codes_30, stop_words_30, kept_joiners_30, 0, false, mutation_letters_30, 0, mutated_vowels_30, 0, prefix_words_30, readings_30, 0},
    {"spanish", codes_31, stop_words_31, kept_joiners_31, 0, false, mutation_letters_31, 0, mutated_vowels_31, 0, prefix_words_31, readings_31, 0},
    {"swedish", codes_32, stop_words_32, kept_joiners_32, 0, false, mutation_letters_32, 0, mutated_vowels_32, 0, prefix_words_32, readings_32, 0},
    {"tamil", codes_33, nullptr, kept_joiners_33, 0, false, mutation_letters_33, 0, mutated_vowels_33, 0, prefix_words_33, readings_33, 0},
    {"turkish", codes_34, nullptr, kept_joiners_34, 0, true, mutation_letters_34, 0, mutated_vowels_34, 0, prefix_words_34, readings_34, 0},
    {"yiddish", codes_35, nullptr, kept_joiners_35, 0, false, mutation_letters_35, 0, mutated_vowels_35, 0, prefix_words_35, readings_35, 0},
};

struct Name {
    const char* name;
    std::size_t language;  // in languages
};

inline constexpr Name names[118] = {
    {"ar", 0},
    {"ara", 0},
    {"arabic", 0},
    {"arm", 1},
    {"armenian", 1},
    {"baq", 2},
    {"basque", 2},
    {"ca", 3},
    {"cat", 3},
    {"catalan", 3},
    {"ces", 4},
    {"cs", 4},
    {"cze", 4},
    {"czech", 4},
    {"da", 5},
    {"dan", 5},
    {"danish", 5},
    {"de", 13},
    {"deu", 13},
    {"dut", 6},
    {"dutch", 6},
    {"dutch_porter", 7},
    {"el", 14},
    {"ell", 14},
    {"en", 8},
    {"eng", 8},
    {"english", 8},
    {"eo", 9},
    {"epo", 9},
    {"es", 31},
    {"esl", 31},
    {"esperanto", 9},
    {"est", 10},
    {"estonian", 10},
    {"et", 10},
    {"eu", 2},
    {"eus", 2},
    {"fa", 23},
    {"fas", 23},
    {"fi", 11},
    {"fin", 11},
    {"finnish", 11},
    {"fr", 12},
    {"fra", 12},
    {"fre", 12},
    {"french", 12},
    {"ga", 18},
    {"ger", 13},
    {"german", 13},
    {"gle", 18},
    {"gre", 14},
    {"greek", 14},
    {"hi", 15},
    {"hin", 15},
    {"hindi", 15},
    {"hu", 16},
    {"hun", 16},
    {"hungarian", 16},
    {"hy", 1},
    {"hye", 1},
    {"id", 17},
    {"ind", 17},
    {"indonesian", 17},
    {"irish", 18},
    {"it", 19},
    {"ita", 19},
    {"italian", 19},
    {"kraaij_pohlmann", 6},
    {"lit", 20},
    {"lithuanian", 20},
    {"lt", 20},
    {"nb", 22},
    {"ne", 21},
    {"nep", 21},
    {"nepali", 21},
    {"nl", 6},
    {"nld", 6},
    {"nn", 22},
    {"nno", 22},
    {"no", 22},
    {"nob", 22},
    {"nor", 22},
    {"norwegian", 22},
    {"persian", 23},
    {"pl", 24},
    {"pol", 24},
    {"polish", 24},
    {"por", 26},
    {"porter", 25},
    {"portuguese", 26},
    {"pt", 26},
    {"ro", 27},
    {"romanian", 27},
    {"ron", 27},
    {"ru", 28},
    {"rum", 27},
    {"rus", 28},
    {"russian", 28},
    {"serbian", 29},
    {"sesotho", 30},
    {"sot", 30},
    {"spa", 31},
    {"spanish", 31},
    {"sr", 29},
    {"srp", 29},
    {"st", 30},
    {"sv", 32},
    {"swe", 32},
    {"swedish", 32},
    {"ta", 33},
    {"tam", 33},
    {"tamil", 33},
    {"tr", 34},
    {"tur", 34},
    {"turkish", 34},
    {"yi", 35},
    {"yid", 35},
    {"yiddish", 35},
};

}  // namespace lexvale::core::language_data
