#pragma once

// Release notes as authors write them: several languages, a long
// multilingual changelog, a changelog with code, emoji, and notes as long
// as a document may hold of scripts mixed word by word, and of many short
// changes. The tests check that each is shown whole; bench/notes measures
// what each costs.

#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace update_test {

struct OrdinaryNotes {
  std::string name;
  std::string format;
  std::string text;
};

// One line of release notes in each of eighteen languages: its name as its
// speakers write it, a change and a fix.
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
      {"فارسی", "پیوستن به کانال سریع‌تر شد.", "خرابی هنگام آفلاین شدن دوست برطرف شد."},
      {"اردو", "چینل میں شامل ہونا اب تیز ہے۔", "دوست کے آف لائن ہونے پر خرابی ٹھیک کر دی گئی۔"},
  };
  return all;
}

// A section per language, its heading, a change in bold and a fix in
// emphasis (or both plain), for the first `count` languages, under a
// heading with an emoji; the first with an emoji of their own.
inline std::string notes_in_languages(std::size_t count, bool styled = true) {
  std::string text = "## What's new \xf0\x9f\x8e\x89\n";
  for (std::size_t i = 0; i < count; ++i) {
    const Language& l = languages()[i];
    text += "\n### " + std::string(l.name) + "\n\n- " + (styled ? "**" + std::string(l.change) + "**" : l.change);
    if (i == 1) text += " \xf0\x9f\x9a\x80";
    text += "\n- " + (styled ? "*" + std::string(l.fix) + "*" : std::string(l.fix)) + "\n";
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

// About `bytes` of changes, each with an emoji of its own, of many blocks:
// faces, hands, objects, flags, skin tones and joined sequences.
inline std::string emoji_notes(std::size_t bytes = 12'600) {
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
  for (int i = 0; text.size() < bytes; ++i) {
    text += "- " + emoji[std::size_t(i) % emoji.size()] + " **Change " + std::to_string(i) +
            "**: joining is faster and friends show up at once\n";
  }
  return text;
}

// Text as the notes' document counts it: UTF-16 units.
inline std::size_t utf16_units(std::string_view text) {
  std::size_t units = 0;
  for (const char byte : text) {
    const auto b = static_cast<unsigned char>(byte);
    if ((b & 0xC0) != 0x80) units += b >= 0xF0 ? 2 : 1;
  }
  return units;
}

// Notes grown a block at a time to 32,000 characters (UTF-16 units, each
// block's end one of them), what a document held before it could hold
// as much as the page's bounds let through.
class Filling {
 public:
  static constexpr std::size_t kFull = 32'000;

  // Adds a block: its markup and the text it shows.
  void add(const std::string& markup, std::string_view text) {
    notes_ += markup;
    units_ += utf16_units(text) + 1;
  }
  void write(const std::string& markup) { notes_ += markup; }
  bool full(std::size_t room = 0) const { return units_ + room >= kFull; }
  const std::string& notes() const { return notes_; }

 private:
  std::string notes_;
  std::size_t units_ = 0;
};

// A Japanese changelog of many versions, as Japanese technical writing has
// it: a Latin word (a product, a protocol, an interface's name) every
// twenty characters or so, as much as the notes may hold. Each such word
// starts a run of Latin text and one of Japanese after it.
inline std::string japanese_changelog() {
  static const char* const words[] = {"WebSocket",  "API", "macOS", "UI",    "TLS",  "JSON",     "OAuth", "URL",
                                      "Battle.net", "ID",  "Qt",    "UTF-8", "IPv6", "Markdown", "GPU"};
  static const char* const phrases[] = {
      "の接続が切れたときの再接続を速く。", "で送った発言が二重に出る問題を修正。",
      "のトークン更新の失敗を直しました。", "を使う一覧の読み込みを改善。",
      "の設定が再起動で戻る問題を修正。",   "のエラー表示を分かりやすく。",
      "で文字化けする問題を修正。",         "に対応しました。",
      "の処理を見直し、起動を速く。",       "経由のフレンド一覧を軽く。",
  };
  Filling notes;
  notes.write("<h1>Valtrice 更新履歴</h1>");
  for (int version = 99, item = 0; !notes.full(200); --version) {
    const std::string heading = "バージョン 0.1." + std::to_string(version) + " の変更点";
    notes.add("<h2>" + heading + "</h2><ul>", heading);
    for (int i = 0; i < 12 && !notes.full(200); ++i, ++item) {
      std::string text;
      std::string markup;
      for (int part = 0; part < 3; ++part) {
        const std::string word = words[std::size_t(item * 3 + part) % std::size(words)];
        const std::string phrase = phrases[std::size_t(item * 7 + part * 3) % std::size(phrases)];
        markup += (part == 1 ? "<code>" + word + "</code>" : word) + phrase;
        text += word + phrase;
      }
      notes.add("<li>" + markup + "</li>", text);
    }
    notes.write("</ul>");
  }
  return notes.notes();
}

// A changelog written twice, a line in each language in turn (Chinese and
// English, or Korean and English), the English names of things kept in
// the lines of either, as much as the notes may hold.
inline std::string bilingual_changelog(bool korean) {
  static const char* const english[] = {
      "Joining a channel on macOS is faster.",
      "Fixed a crash when a friend goes offline during a WebSocket reconnect.",
      "Whispers from strangers no longer pile up, nor do Battle.net friends'.",
      "The update panel shows Markdown notes at once.",
      "Fixed Cyrillic names being cut in the roster's UI.",
  };
  static const char* const chinese[] = {
      "在 macOS 上加入频道更快了。",
      "修复了好友在 WebSocket 重连时离线导致崩溃的问题。",
      "陌生人的私聊不再堆积，Battle.net 好友的也一样。",
      "更新面板会立即显示 Markdown 格式的说明。",
      "修复了好友列表 UI 中西里尔文名字被截断的问题。",
  };
  static const char* const korean_lines[] = {
      "macOS에서 채널 참여가 빨라졌습니다.",
      "WebSocket 재연결 중 친구가 오프라인이 되면 종료되는 문제를 수정했습니다.",
      "모르는 사람의 귓속말이 더 이상 쌓이지 않습니다 (Battle.net 친구 포함).",
      "업데이트 패널이 Markdown 릴리스 노트를 바로 보여 줍니다.",
      "친구 목록 UI에서 키릴 문자 이름이 잘리는 문제를 수정했습니다.",
  };
  Filling notes;
  notes.write(korean ? "# Valtrice 변경 내역 / Changelog\n\n" : "# Valtrice 更新日志 / Changelog\n\n");
  for (int version = 99, item = 0; !notes.full(300); --version) {
    const std::string heading = "0.1." + std::to_string(version);
    notes.add("## " + heading + "\n\n", heading);
    for (int i = 0; i < 8; ++i, ++item) {
      const std::size_t at = std::size_t(item) % std::size(english);
      const std::string own = korean ? korean_lines[at] : chinese[at];
      notes.add("- " + own + "\n", own);
      notes.add("- " + std::string(english[at]) + "\n", english[at]);
    }
    notes.write("\n");
  }
  return notes.notes();
}

// A changelog written as Hindi or Arabic technical writing has it, the
// English names of things kept as they are, a few words apart: each
// stretch of Hindi or Arabic is drawn in a font the notes' own font does
// not have for it, a change of font each, and Arabic changes direction at
// every name. As much as the notes may hold.
inline std::string changelog_with_english_names(const std::string& title, const std::string& version_word,
                                                const std::vector<std::string>& phrases) {
  static const char* const words[] = {"WebSocket", "API", "macOS", "TLS", "JSON", "OAuth", "URL", "Battle.net"};
  Filling notes;
  notes.write("<h1>" + title + "</h1>");
  for (int version = 99, item = 0; !notes.full(300); --version) {
    const std::string heading = version_word + " 0.1." + std::to_string(version);
    notes.add("<h2>" + heading + "</h2><ul>", heading);
    for (int i = 0; i < 10 && !notes.full(300); ++i, ++item) {
      std::string text;
      std::string markup;
      for (int part = 0; part < 2; ++part) {
        const std::string word = words[std::size_t(item * 2 + part) % std::size(words)];
        const std::string& phrase = phrases[std::size_t(item * 5 + part) % phrases.size()];
        markup += (part == 0 ? "<code>" + word + "</code>" : word) + phrase + " ";
        text += word + phrase + " ";
      }
      notes.add("<li>" + markup + "</li>", text);
    }
    notes.write("</ul>");
  }
  return notes.notes();
}

inline std::string hindi_changelog() {
  return changelog_with_english_names("Valtrice: बदलावों की सूची", "संस्करण",
                                      {
                                          " कनेक्शन अब अपने आप जुड़ता है।",
                                          " से भेजे संदेश दो बार नहीं दिखते।",
                                          " टोकन की गड़बड़ी ठीक की गई।",
                                          " चैनल सूची अब तेज़ है।",
                                          " सेटिंग अब नहीं बदलती।",
                                          " मित्र सूची अब हल्की है।",
                                      });
}

inline std::string arabic_changelog() {
  return changelog_with_english_names("Valtrice: سجل التغييرات", "الإصدار",
                                      {
                                          " يعيد الاتصال تلقائيًا الآن.",
                                          " لم تعد الرسائل تظهر مرتين.",
                                          " تم إصلاح خطأ تجديد الرمز.",
                                          " قائمة القنوات أسرع الآن.",
                                          " لم تعد الإعدادات تتغير.",
                                          " قائمة الأصدقاء أخف الآن.",
                                      });
}

// The whole history of a program kept in its notes, version after version
// of short changes (many a commit's title), as much as the notes may hold:
// 1,726 list items under 266 headings, 1,992 blocks.
inline std::string long_history() {
  static const char* const changes[] = {
      "Fixed a typo.",      "Faster joins.",      "Fixed #%.",       "Updated translations.",
      "Smaller downloads.", "Fixed a leak (#%).", "New icon.",       "Fixed sign-in on macOS.",
      "Quieter logs.",      "Fixed the roster.",  "Bumped OpenSSL.", "Fixed a crash (#%).",
  };
  Filling notes;
  for (int version = 400, item = 0; !notes.full(100); --version) {
    const std::string heading = "0." + std::to_string(version / 100) + "." + std::to_string(version % 100);
    notes.add("## " + heading + "\n\n", heading);
    for (int i = 0; i < 5 + version % 4 && !notes.full(100); ++i, ++item) {
      std::string change = changes[std::size_t(item * 5) % std::size(changes)];
      if (const std::size_t mark = change.find('%'); mark != std::string::npos)
        change.replace(mark, 1, std::to_string(1000 + item));
      notes.add("- " + change + "\n", change);
    }
    notes.write("\n");
  }
  return notes.notes();
}

// The areas of a program and its changes, which the changelogs below take
// in turn.
inline constexpr const char* kChangelogAreas[] = {"Chat",   "Roster",  "Friends", "Whispers",
                                                  "Update", "Sign-in", "Settings"};
inline constexpr const char* kChangelogChanges[] = {
    "Messages sent while reconnecting are no longer lost",
    "The member list keeps its selection when members join",
    "A friend going offline no longer closes the conversation",
    "Long channel names are cut with an ellipsis instead of overlapping",
    "The window remembers its size and position across launches",
};

// A changelog in Markdown of version after version of changes, each with
// its area in bold, some code and a link, to `bytes` (57 KB: 38,600
// characters, more than a document once held).
inline std::string markdown_changelog(std::size_t bytes = 57'000) {
  std::string text = "# Valtrice changelog\n\n";
  for (int version = 400, item = 0; text.size() < bytes; --version) {
    text += "## 0." + std::to_string(version / 100) + "." + std::to_string(version % 100) + "\n\n";
    for (int i = 0; i < 12 && text.size() < bytes; ++i, ++item) {
      text += "- **" + std::string(kChangelogAreas[std::size_t(item) % std::size(kChangelogAreas)]) +
              "**: " + kChangelogChanges[std::size_t(item * 3) % std::size(kChangelogChanges)] + " (`case_" +
              std::to_string(item) + "`, [#" + std::to_string(2000 + item) + "](https://example.com/issues/" +
              std::to_string(2000 + item) + "))\n";
    }
    text += "\n";
  }
  return text;
}

// A changelog in HTML of `items` list items under a heading every 25, each
// with its area in bold and a link: 1,200 items are 174 KB and some 7,400
// tags, within the page's bounds.
inline std::string html_changelog(int items = 1200) {
  std::string html = "<h1>Valtrice changelog</h1>\n";
  for (int item = 0; item < items; ++item) {
    if (item % 25 == 0) {
      if (item > 0) html += "</ul>\n";
      html += "<h2>Version 0.9." + std::to_string(99 - item / 25) + "</h2>\n<ul>\n";
    }
    html += "<li><strong>" + std::string(kChangelogAreas[std::size_t(item) % std::size(kChangelogAreas)]) +
            "</strong>: " + kChangelogChanges[std::size_t(item * 3) % std::size(kChangelogChanges)] +
            " (<a href=\"https://example.com/issues/" + std::to_string(3000 + item) + "\">#" +
            std::to_string(3000 + item) + "</a>).</li>\n";
  }
  return html + "</ul>\n";
}

// A changelog exported as a code host renders its Markdown, to about
// `bytes`: every version's heading with a link icon (an <svg> of one path)
// in its anchor, sections of changes with code, a commit's hash and an
// issue's link, as a project publishes its history: 147 KB are some 9,600
// tags.
inline std::string code_host_changelog(std::size_t bytes = 147'000) {
  const std::string icon =
      "<svg class=\"octicon octicon-link\" viewBox=\"0 0 16 16\" version=\"1.1\" width=\"16\" height=\"16\" "
      "aria-hidden=\"true\"><path d=\"m7.775 3.275 1.25-1.25a3.5 3.5 0 1 1 4.95 4.95l-2.5 2.5a3.5 3.5 0 0 1-4.95 "
      "0 .751.751 0 0 1 .018-1.042.751.751 0 0 1 1.042-.018 1.998 1.998 0 0 0 2.83 0l2.5-2.5a2.002 2.002 0 0 "
      "0-2.83-2.83l-1.25 1.25a.751.751 0 0 1-1.042-.018.751.751 0 0 1-.018-1.042Z\"></path></svg>";
  std::string html =
      "<article class=\"markdown-body entry-content container-lg\" itemprop=\"text\">"
      "<div class=\"markdown-heading\" dir=\"auto\"><h1 tabindex=\"-1\" class=\"heading-element\" "
      "dir=\"auto\">Changelog</h1><a id=\"user-content-changelog\" class=\"anchor\" "
      "aria-label=\"Permalink: Changelog\" href=\"#changelog\">" +
      icon + "</a></div>\n";
  for (int version = 400, item = 0; html.size() < bytes; --version) {
    const std::string number = "0." + std::to_string(version / 100) + "." + std::to_string(version % 100);
    std::string id = number;
    std::erase(id, '.');
    html +=
        "<div class=\"markdown-heading\" dir=\"auto\"><h2 tabindex=\"-1\" class=\"heading-element\" "
        "dir=\"auto\">" +
        number + "</h2><a id=\"user-content-" + id + "\" class=\"anchor\" aria-label=\"Permalink: " + number +
        "\" href=\"#" + id + "\">" + icon + "</a></div>\n";
    for (const char* section : {"Features", "Bug Fixes"}) {
      html += "<h3 dir=\"auto\">" + std::string(section) + "</h3>\n<ul dir=\"auto\">\n";
      for (int i = 0; i < 4; ++i, ++item) {
        const std::string issue = std::to_string(4000 + item);
        html += "<li><strong>" + std::string(kChangelogAreas[std::size_t(item) % std::size(kChangelogAreas)]) +
                ":</strong> " + kChangelogChanges[std::size_t(item * 3) % std::size(kChangelogChanges)] +
                " in <code>case_" + std::to_string(item) + "</code> (<a href=\"https://example.com/valtrice/issues/" +
                issue + "\" data-hovercard-type=\"issue\">#" + issue +
                "</a>) (<a href=\"https://example.com/valtrice/commit/" + std::to_string(1000000 + item * 7919) +
                "\"><tt>" + std::to_string(1000000 + item * 7919) + "</tt></a>)</li>\n";
      }
      html += "</ul>\n";
    }
  }
  return html + "</article>";
}

// Release notes exported as a web page by a word processor, to about
// `bytes`: a whole document with the processor's namespaces, a style sheet
// inside a comment, conditional comments, bullets it draws itself in
// spans, its own empty elements (<o:p>) and a paragraph per change.
inline std::string word_processor_notes(std::size_t bytes = 78'000) {
  std::string html =
      "<html xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
      "xmlns:w=\"urn:schemas-microsoft-com:office:word\" xmlns=\"http://www.w3.org/TR/REC-html40\">\n<head>\n"
      "<meta http-equiv=Content-Type content=\"text/html; charset=utf-8\">\n"
      "<meta name=Generator content=\"Microsoft Word 15\">\n<title>Release notes</title>\n"
      "<!--[if gte mso 9]><xml>\n <o:DocumentProperties>\n  <o:Author>Release team</o:Author>\n"
      " </o:DocumentProperties>\n</xml><![endif]-->\n<style>\n<!--\n /* Font Definitions */\n"
      " @font-face\n\t{font-family:\"Cambria Math\";\n\tpanose-1:2 4 5 3 5 4 6 3 2 4;}\n"
      " @font-face\n\t{font-family:Calibri;\n\tpanose-1:2 15 5 2 2 2 4 3 2 4;}\n /* Style Definitions */\n"
      " p.MsoNormal, li.MsoNormal, div.MsoNormal\n\t{margin:0in;\n\tmargin-bottom:.0001pt;\n\tfont-size:11.0pt;\n"
      "\tfont-family:\"Calibri\",sans-serif;}\n h1\n\t{mso-style-link:\"Heading 1 Char\";\n\tmargin-top:12.0pt;\n"
      "\tfont-size:16.0pt;}\n p.MsoListParagraph\n\t{margin-left:.5in;\n\tmso-add-space:auto;}\n"
      " /* List Definitions */\n @list l0:level1\n\t{mso-level-number-format:bullet;\n"
      "\tmso-level-text:\xef\x82\xb7;\n\ttext-indent:-.25in;}\n-->\n</style>\n"
      "<!--[if gte mso 10]>\n<style>\n /* Style Definitions */\n table.MsoNormalTable\n"
      "\t{mso-style-name:\"Table Normal\";}\n</style>\n<![endif]-->\n</head>\n\n"
      "<body lang=EN-US link=\"#0563C1\" vlink=\"#954F72\" style='tab-interval:.5in'>\n\n"
      "<div class=WordSection1>\n\n<p class=MsoTitle><span lang=EN-GB>Valtrice 2.0<o:p></o:p></span></p>\n\n";
  for (int section = 0, item = 0; html.size() < bytes; ++section) {
    html += "<h1><span lang=EN-GB>" + std::string(kChangelogAreas[std::size_t(section) % std::size(kChangelogAreas)]) +
            "<o:p></o:p></span></h1>\n\n";
    for (int i = 0; i < 8; ++i, ++item) {
      const char* place = i == 0 ? "First" : i == 7 ? "Last" : "Middle";
      html += "<p class=MsoListParagraphCxSp" + std::string(place) +
              " style='text-indent:-.25in;mso-list:l0 level1 lfo1'><![if !supportLists]><span lang=EN-GB "
              "style='font-family:Symbol'><span style='mso-list:Ignore'>\xc2\xb7<span "
              "style='font:7.0pt \"Times New Roman\"'>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp; "
              "</span></span></span><![endif]><span lang=EN-GB>" +
              kChangelogChanges[std::size_t(item * 3) % std::size(kChangelogChanges)] + " (<b>" +
              std::to_string(7000 + item) + "</b>).<o:p></o:p></span></p>\n\n";
    }
  }
  return html + "</div>\n\n</body>\n\n</html>\n";
}

// Emoji as a changelog has them, joined sequences (U+200D) among them: a
// technologist, a rainbow flag, a family, a heart on fire, people holding
// hands.
inline const std::vector<std::string>& changelog_emoji() {
  static const std::vector<std::string> all = {
      "\xf0\x9f\x90\x9b",                                                          // bug
      "\xf0\x9f\xa7\x91\xe2\x80\x8d\xf0\x9f\x92\xbb",                              // technologist
      "\xe2\x9c\xa8",                                                              // sparkles
      "\xf0\x9f\x8f\xb3\xef\xb8\x8f\xe2\x80\x8d\xf0\x9f\x8c\x88",                  // rainbow flag
      "\xf0\x9f\x9a\x80",                                                          // rocket
      "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7",  // family
      "\xf0\x9f\x94\x92",                                                          // lock
      "\xe2\x9d\xa4\xef\xb8\x8f\xe2\x80\x8d\xf0\x9f\x94\xa5",                      // heart on fire
      "\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa",                                          // flag
      "\xf0\x9f\xa7\x91\xe2\x80\x8d\xf0\x9f\xa4\x9d\xe2\x80\x8d\xf0\x9f\xa7\x91",  // people holding hands
  };
  return all;
}

// A Markdown changelog of `bytes`, version after version, an emoji at the
// start of every entry (every fourth a joined sequence or more), the
// area in bold and an issue's number: 150 KB are some 2,000 entries.
inline std::string emoji_changelog(std::size_t bytes = 150'000) {
  std::string text = "# Valtrice changelog \xe2\x9c\xa8\n\n";
  for (int version = 400, item = 0; text.size() < bytes; --version) {
    text += "## 0." + std::to_string(version / 100) + "." + std::to_string(version % 100) + "\n\n";
    for (int i = 0; i < 15 && text.size() < bytes; ++i, ++item) {
      text += "- " + changelog_emoji()[std::size_t(item) % changelog_emoji().size()] + " **" +
              kChangelogAreas[std::size_t(item) % std::size(kChangelogAreas)] +
              "**: " + kChangelogChanges[std::size_t(item * 3) % std::size(kChangelogChanges)] + " (#" +
              std::to_string(4000 + item) + ")\n";
    }
    text += "\n";
  }
  return text;
}

// A Markdown table of `rows` resolved issues, four columns.
inline std::string table_of_changes(int rows = 1000) {
  std::string text = "## Resolved issues\n\n| Issue | Area | Change | Status |\n|---:|:---|:---|:---:|\n";
  for (int row = 0; row < rows; ++row) {
    text += "| #" + std::to_string(5000 + row) + " | " +
            kChangelogAreas[std::size_t(row) % std::size(kChangelogAreas)] + " | " +
            kChangelogChanges[std::size_t(row * 3) % std::size(kChangelogChanges)] + " | fixed |\n";
  }
  return text;
}

// Plain-text notes of `bytes`, a change a line, with no line feed at the
// end.
inline std::string plain_changes(std::size_t bytes = 100'000) {
  std::string text;
  for (int item = 0; text.size() < bytes; ++item) {
    if (item > 0) text += "\n";
    text += "* " + std::string(kChangelogAreas[std::size_t(item) % std::size(kChangelogAreas)]) + ": " +
            kChangelogChanges[std::size_t(item * 3) % std::size(kChangelogChanges)] + " (" +
            std::to_string(6000 + item) + ")";
  }
  return text;
}

// Markdown notes as a hosting site's release page has them: HTML blocks
// for a centred line of thanks, a notice, a folded list and line breaks,
// with what the sanitizer removes among them (a script, an image from
// elsewhere, a script link, a style).
inline std::string notes_with_html_blocks() {
  return "# Valtrice 0.2.0\n\n"
         "<p align=\"center\">Thanks to all 120 contributors who made this release!</p>\n\n"
         "<div>Windows 7 is no longer supported.</div>\n\n"
         "<details>\n<summary>Full list of changes</summary>\n\n"
         "- Faster joins\n- Fewer disconnects\n\n</details>\n\n"
         "<p>First line<br>second line</p>\n\n"
         "<script>alert('hidden script')</script>\n\n"
         "<img src=\"https://example.com/tracker.png\">\n\n"
         "<a href=\"javascript:alert('hidden link')\">Download</a>\n\n"
         "<style>p { color: red; }</style>\n\n"
         "**Bold** text after the blocks.\n";
}

// The notes above, and the languages three to eighteen.
inline std::vector<OrdinaryNotes> ordinary_notes() {
  std::vector<OrdinaryNotes> all;
  for (std::size_t count : {3, 4, 5, 6, 8, 13, 16, 18}) {
    all.push_back({std::to_string(count) + " languages", "markdown", notes_in_languages(count)});
  }
  all.push_back({"a 200-line multilingual changelog", "markdown", multilingual_changelog()});
  all.push_back({"100 changes with code and links, then 150 lines of code", "markdown", changelog_with_code()});
  // Each emoji a change of font where a font of emoji draws it.
  all.push_back({"emoji-rich notes", "markdown", emoji_notes()});
  all.push_back({"a Japanese changelog, a Latin word every twenty characters", "html", japanese_changelog()});
  all.push_back({"a changelog in Chinese and English, a line each", "markdown", bilingual_changelog(false)});
  all.push_back({"a changelog in Korean and English, a line each", "markdown", bilingual_changelog(true)});
  all.push_back({"a Hindi changelog with English names", "html", hindi_changelog()});
  all.push_back({"an Arabic changelog with English names", "html", arabic_changelog()});
  all.push_back({"a long history of short changes", "markdown", long_history()});
  all.push_back({"a Markdown changelog of 57 KB", "markdown", markdown_changelog()});
  all.push_back({"an HTML changelog of 1,200 items", "html", html_changelog()});
  all.push_back({"a changelog exported as a code host renders it, 147 KB", "html", code_host_changelog()});
  all.push_back({"notes exported by a word processor, 78 KB", "html", word_processor_notes()});
  return all;
}

}  // namespace update_test
