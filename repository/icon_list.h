#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

namespace keepora {

class IShellIcons;

// The ordered list of 24 x 24 item icons. Indexes 0 to 6 are the built-in
// icons of the content types; every captured file or image adds one, and a
// row's ContentType is the index of its icon.
class IconList
{
public:
    static constexpr int kIconSize = 24;
    enum BuiltIn
    {
        Text,
        File,
        Folder,
        Image,
        Address,
        Html,
        RichText,
        BuiltInCount
    };

    static IconList WithBuiltInIcons();

    // Replaces the list with the file's icons. False, leaving the list as it
    // was, when the file is missing or not a whole icon list.
    bool load(const QString& path);
    // Writes the whole list atomically.
    bool save(const QString& path) const;

    // While saves are held (a batch of captures), a list that grows is only
    // marked unsaved; whoever holds them writes it once, with the rows.
    void holdSaves(bool hold) { savesHeld_ = hold; }
    bool savesHeld() const { return savesHeld_; }
    void markUnsaved() { unsaved_ = true; }
    bool hasUnsavedIcons() const { return unsaved_; }

    // Stretches `image` to 24 x 24 and appends it; the new index, or -1 for a
    // null image.
    int append(const QImage& image);
    void removeAt(int index);
    int count() const { return static_cast<int>(icons_.size()); }
    QImage at(int index) const;

private:
    struct Icon
    {
        QImage image;
        // Encoded once, since the whole list is written after every capture.
        QByteArray png;
    };
    QList<Icon> icons_;
    bool savesHeld_ = false;
    mutable bool unsaved_ = false;
};

// The icon for a captured file: a thumbnail for a picture, else the file's own
// icon, else its type's icon. 1 (or 3 for a picture that cannot be drawn)
// when none could be added. With an empty path it only aligns
// `contentTypeItems` (one entry per icon index) with the list. Writes
// settingsFolder's icon list whenever items had to be added.
int IconIndexForFile(const QString& path, IconList& icons, QList<int>& contentTypeItems,
                     const IShellIcons& shell, const QString& settingsFolder);

// Appends the icon of the file type `path`'s extension names (the file need
// not exist); its index, or 1 when the desktop has none.
int AddShellIcon(const QString& path, IconList& icons, const IShellIcons& shell);

// Reads settingsFolder's icon list into `icons` and extends `contentTypeItems`
// to match; without a readable list, starts one from the built-in icons
// (those `icons` holds when the list is missing, as WithBuiltInIcons gives;
// drawn here when it holds none, so that a start with a list draws none).
void LoadIconList(IconList& icons, QList<int>& contentTypeItems, const IShellIcons& shell,
                  const QString& settingsFolder);

QString IconListPath(const QString& settingsFolder);

// Writes settingsFolder's icon list; a failure is logged (the list in memory
// stays whole and is written again with the next icon).
void SaveIconList(const IconList& icons, const QString& settingsFolder);

} // namespace keepora
