#pragma once

// Release notes as authors write them: several languages, a long
// multilingual changelog, a changelog with code, emoji. The tests check
// that each is shown whole; bench/notes measures what each costs.

#include <string>
#include <vector>

namespace update_test {

struct OrdinaryNotes {
  std::string name;
  std::string format;
  std::string text;
};

// One line of release notes in each of sixteen languages: its name as its
// speakers write it, and a change.
struct Language {
  const char* name;
  const char* change;
  const char* fix;
};

inline const std::vector<Language>& languages() {
  static const std::vector<Language> all = {
      {"English", "Joining a channel is faster.", "Fixed a crash when a friend goes offline."},
      {"日本語", "チャンネルへの参加が速くなりました。", "フレンドがオフラインになると落ちる問題を修正しました。"},
      {"한국어", "채널 참여가 빨라졌습니다.", "친구가 오프라인이 되면 종료되는 문제를 수정했습니다."},
      {"中文", "加入频道更快了。", "修复了好友离线时崩溃的问题。"},
      {"Русский", "Вход в канал стал быстрее.", "Исправлен сбой, когда друг выходит из сети."},
      {"Ελληνικά", "Η σύνδεση σε κανάλι είναι πιο γρήγορη.", "Διορθώθηκε σφάλμα όταν ένας φίλος αποσυνδέεται."},
      {"العربية", "أصبح الانضمام إلى القناة أسرع.", "تم إصلاح عطل عند خروج صديق."},
      {"עברית", "ההצטרפות לערוץ מהירה יותר.", "תוקנה קריסה כשחבר מתנתק."},
      {"हिन्दी", "चैनल में शामिल होना अब तेज़ है।", "मित्र के ऑफ़लाइन होने पर क्रैश ठीक किया गया।"},
      {"ไทย", "การเข้าร่วมช่องเร็วขึ้น", "แก้ไขปัญหาแอปปิดเมื่อเพื่อนออฟไลน์"},
      {"ქართული", "არხში შესვლა უფრო სწრაფია.", "გამოსწორდა შეცდომა, როცა მეგობარი გადის."},
      {"Հայերեն", "Ալիքին միանալն ավելի արագ է։", "Ուղղվել է խափանումը, երբ ընկերը դուրս է գալիս։"},
      {"தமிழ்", "சேனலில் சேர்வது வேகமாக உள்ளது.", "நண்பர் வெளியேறும்போது ஏற்படும் செயலிழப்பு சரிசெய்யப்பட்டது."},
      {"বাংলা", "চ্যানেলে যোগ দেওয়া দ্রুততর হয়েছে।", "বন্ধু অফলাইন হলে ক্র্যাশ ঠিক করা হয়েছে।"},
      {"አማርኛ", "ወደ ቻናል መቀላቀል ፈጣን ሆኗል።", "ጓደኛ ከመስመር ውጭ ሲሆን የነበረው ችግር ተስተካክሏል።"},
      {"ខ្មែរ", "ការចូលរួមឆានែលលឿនជាងមុន។", "បានជួសជុលការគាំងនៅពេលមិត្តភក្តិចាកចេញ។"},
  };
  return all;
}

// A section per language, its heading and a change in bold, for the first
// `count` languages, under a heading with an emoji; the first with an
// emoji of their own.
inline std::string notes_in_languages(std::size_t count) {
  std::string text = "## What's new \xf0\x9f\x8e\x89\n";
  for (std::size_t i = 0; i < count; ++i) {
    const Language& l = languages()[i];
    text += "\n### " + std::string(l.name) + "\n\n- **" + l.change + "**";
    if (i == 1) text += " \xf0\x9f\x9a\x80";
    text += "\n- " + std::string(l.fix) + "\n";
  }
  return text;
}

// Two hundred lines of changes, the languages taking turns, some with
// code, issue numbers and links.
inline std::string multilingual_changelog() {
  std::string text = "# Valtrice 0.1.19\n\n";
  for (int i = 0; i < 200; ++i) {
    const Language& l = languages()[std::size_t(i) % 13];
    text += "- " + std::string(i % 2 ? l.fix : l.change);
    if (i % 5 == 0) text += " (`channel_" + std::to_string(i) + "`)";
    if (i % 7 == 0)
      text += " [#" + std::to_string(1000 + i) + "](https://example.com/issues/" + std::to_string(i) + ")";
    text += "\n";
  }
  return text;
}

// A hundred changes with inline code and a link each, then an example of
// 150 lines of code.
inline std::string changelog_with_code() {
  std::string text = "## Changes\n\n";
  for (int i = 0; i < 100; ++i) {
    text += "- Fixed `thing_" + std::to_string(i) +
            "()` when the channel list is empty; see [the notes](https://example.com/notes/" + std::to_string(i) +
            ").\n";
  }
  text += "\n## Example\n\n```\n";
  for (int i = 0; i < 150; ++i) {
    text += "let line_" + std::to_string(i) + " = channel.join(\"General\", " + std::to_string(i) + "); // wait\n";
  }
  return text + "```\n";
}

// About 12.6 KB of changes strewn with emoji of many blocks: faces, hands,
// objects, flags, skin tones and joined sequences.
inline std::string emoji_notes() {
  const std::vector<std::string> emoji = {
      "\xf0\x9f\x8e\x89",                                                          // party popper
      "\xf0\x9f\x9a\x80",                                                          // rocket
      "\xe2\x9c\x85",                                                              // check mark
      "\xf0\x9f\x90\x9b",                                                          // bug
      "\xf0\x9f\x94\xa5",                                                          // fire
      "\xe2\x9a\xa1",                                                              // lightning
      "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd",                                          // thumbs up, skin tone
      "\xf0\x9f\x87\xba\xf0\x9f\x87\xb8",                                          // flag
      "\xf0\x9f\x87\xaf\xf0\x9f\x87\xb5",                                          // flag
      "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7",  // family
      "\xe2\x9d\xa4\xef\xb8\x8f",                                                  // heart
      "\xf0\x9f\x98\x80",                                                          // grinning face
      "\xf0\x9f\xa7\xaa",                                                          // test tube
      "\xf0\x9f\x9b\xa0\xef\xb8\x8f",                                              // hammer and wrench
      "\xe2\x98\x95",                                                              // hot beverage
      "\xf0\x9f\x8c\x8d",                                                          // globe
  };
  std::string text = "# \xf0\x9f\x8e\x89 Valtrice 0.1.19 \xf0\x9f\x8e\x89\n\n";
  for (int i = 0; text.size() < 12'600; ++i) {
    text += "- " + emoji[std::size_t(i) % emoji.size()] + " **Change " + std::to_string(i) + "**: joining is faster " +
            emoji[std::size_t(i * 7 + 3) % emoji.size()] + " and friends show up at once " +
            emoji[std::size_t(i * 5 + 1) % emoji.size()] + "\n";
  }
  return text;
}

// The notes above, and the languages three to thirteen.
inline std::vector<OrdinaryNotes> ordinary_notes() {
  std::vector<OrdinaryNotes> all;
  for (std::size_t count : {3, 4, 5, 6, 8, 13}) {
    all.push_back({std::to_string(count) + " languages", "markdown", notes_in_languages(count)});
  }
  all.push_back({"a 200-line multilingual changelog", "markdown", multilingual_changelog()});
  all.push_back({"100 changes with code and links, then 150 lines of code", "markdown", changelog_with_code()});
  all.push_back({"emoji-rich notes", "markdown", emoji_notes()});
  return all;
}

}  // namespace update_test
