#pragma once
// Where the operator's texts break into lines, one rule for every language.
// Labels, buttons and boxes that take more than one line all wrap through here.
//
// A line ends only between two word units:
// - a run of Latin letters, digits and signs ("IO", "%1", "0.5") is one unit, and
//   so is a katakana run with the Latin letters it is written against ("ロック",
//   "IOボード", "ページ"); a run of Han characters in a Japanese text (one that
//   holds kana) is one word ("確認"), and so are the hiragana after a word
//   ("型締め", "しています"), but for a helper verb: ください, the one after a
//   te-form ("して|います", but not a negated one: "されていません"), and the
//   conjugated する or できる after a noun ("ロック|しました", "保存|できません";
//   the plain form stays: "停止する"); the polite prefixes お and ご and the
//   demonstratives この, その, あの, どの stay with their word ("その間");
// - in a Chinese text each Han character is a unit, but for the words of the
//   operator's texts ("恢复", "损坏", "检查", "合格", the page name "区域设置",
//   the steps' names "产品", "左模具") and a character that goes with the next
//   ("已恢复", "不允许", "请检查");
// - a number's counter goes with what it counts ("1号相机", "3號相機", "1号カメラ"),
//   and a short name in Chinese or Japanese quotes stays whole ("「金型を判定」");
// - closing punctuation (、。，：！？）」 and ASCII , . : ; ! ? ) ] }), small
//   kana, the long-vowel mark and iteration marks never begin a line; opening
//   punctuation never ends one;
// - a line may end after spaces (they are dropped there) and after full-width
//   closing punctuation; "\n", "\r\n" and "\r" always end a line.
// A paragraph that must break is set in as many lines as the width needs, as
// even as those lines allow, and never leaves a single character alone on its
// last line while the line before can give it company. Only a unit wider than
// the whole width is cut.

#include <QFont>
#include <QString>
#include <QStringList>

namespace LineBreak {

// Whether a line may end between text[i - 1] and text[i], 0 < i < text.size()
// (inside one paragraph: hard breaks are not asked about).
bool allowedBefore(const QString& text, int i);

struct Lines
{
    QStringList lines;
    bool whole = true;   // no unit had to be cut to fit the width
    QString joined() const { return lines.join(QLatin1Char('\n')); }
};

// text set in lines no wider than width pixels in font, by the rules above.
Lines wrap(const QString& text, const QFont& font, int width);

}  // namespace LineBreak
