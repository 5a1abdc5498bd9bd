/*
 * Translates between a hotkey text such as "CTRL+ALT+K" and three combo boxes. The struct only
 * points to the boxes, so all three pointers must be set before a method is called. fill() comes
 * first, because load() can select nothing but existing entries; applyRules() then tidies up after
 * a user's change, and text() reads the result. Changes made here block the boxes' signals, so
 * handlers connected to them do not run again for a correction.
 */
#include "settings/dialog/hotkey_boxes.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QStringList>

namespace keepora {

namespace {
// MatchFixedString ignores case, so a stored "ctrl" finds "CTRL". A text without a match selects
// entry 0, which is the empty one only because fill() puts it first in each list.
void Select(QComboBox* box, const QString& text)
{
    const QSignalBlocker block(box);
    const int index = box->findText(text, Qt::MatchFixedString);
    box->setCurrentIndex(index < 0 ? 0 : index);
}
} // namespace

void HotKeyBoxes::fill() const
{
    const QStringList modifiers = {QString(), QStringLiteral("CTRL"), QStringLiteral("ALT"),
                                   QStringLiteral("SHIFT")};
    QStringList keys = {QString()};
    for (char c = 'A'; c <= 'Z'; ++c)
        keys << QString(QLatin1Char(c));
    for (char c = '0'; c <= '9'; ++c)
        keys << QString(QLatin1Char(c));
    for (int f = 1; f <= 12; ++f)
        keys << QStringLiteral("F%1").arg(f);
    for (QComboBox* box : {cbHK1, cbHK2}) {
        const QSignalBlocker block(box);
        box->clear();
        box->addItems(modifiers);
    }
    const QSignalBlocker block(cbHK3);
    cbHK3->clear();
    cbHK3->addItems(keys);
}

// "CTRL+ALT+K" splits at index 4 into "CTRL" and "ALT+K", and the rest at index 3 into "ALT" and
// "K". "CTRL++K" leaves the second box empty. In "CTRL+K" the "K" lands in the second part, where
// no modifier matches, so both the second box and the key end up empty.
void HotKeyBoxes::load(const QString& hotKey) const
{
    const qsizetype first = hotKey.indexOf(QLatin1Char('+'));
    const QString part1 = first < 0 ? hotKey : hotKey.left(first);
    QString rest = first < 0 ? QString() : hotKey.mid(first + 1);
    const qsizetype second = rest.indexOf(QLatin1Char('+'));
    const QString part2 = second < 0 ? rest : rest.left(second);
    const QString part3 = second < 0 ? QString() : rest.mid(second + 1);
    Select(cbHK1, part1.trimmed());
    Select(cbHK2, part2.trimmed());
    Select(cbHK3, part3.trimmed());
}

QString HotKeyBoxes::text() const
{
    return cbHK1->currentText() + QLatin1Char('+') + cbHK2->currentText() + QLatin1Char('+') +
           cbHK3->currentText();
}

void HotKeyBoxes::applyRules(int changedBox) const
{
    if (cbHK1->currentText().isEmpty() && cbHK2->currentText().isEmpty()) Select(cbHK3, QString());
    // With CTRL in the first box, picking CTRL in the second is undone at once, as it is always
    // the second that gives way. The first stays filled, so this step cannot break the rule above
    // about two empty modifiers.
    if (changedBox == 0 || changedBox == 1) {
        if (!cbHK1->currentText().isEmpty() && cbHK1->currentText() == cbHK2->currentText())
            Select(cbHK2, QString());
    }
}

} // namespace keepora
