/*
 * Captions a window and its tagged controls from the string table: the window title and each
 * control's text come from id StringBase plus the widget's Tag. LoadCaptions walks every
 * descendant widget and finds the first listed class that isInstance accepts. It then passes the
 * text to setCaption, which sets a button's or label's text or a group box's title. A radio group
 * also gets one string for each of its items.
 */
#include "app/captions.h"

#include "base/edition.h"
#include "platform/settings/stringtable.h"
#include "platform/widgets/bitbtn.h"
#include "platform/widgets/radiogroup.h"
#include "platform/widgets/tag.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

namespace {

bool isInstance(QWidget* w, TCaptionClass c)
{
    switch (c) {
    case TCaptionClass::Button: return qobject_cast<QPushButton*>(w) != nullptr;
    case TCaptionClass::BitBtn: return qobject_cast<TBitBtn*>(w) != nullptr;
    case TCaptionClass::Label: return qobject_cast<QLabel*>(w) != nullptr;
    case TCaptionClass::GroupBox:
        // A radio group is framed like a group box but is a class of its own.
        return qobject_cast<QGroupBox*>(w) != nullptr && qobject_cast<TRadioGroup*>(w) == nullptr;
    case TCaptionClass::CheckBox: return qobject_cast<QCheckBox*>(w) != nullptr;
    case TCaptionClass::RadioGroup: return qobject_cast<TRadioGroup*>(w) != nullptr;
    }
    return false;
}

// QAbstractButton is tested first, so push buttons and check boxes both get setText; a widget of
// none of the three kinds is left as it was.
void setCaption(QWidget* w, const QString& text)
{
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->setText(text);
    else if (auto* l = qobject_cast<QLabel*>(w))
        l->setText(text);
    else if (auto* g = qobject_cast<QGroupBox*>(w))
        g->setTitle(text);
}

} // namespace

void LoadCaptions(QWidget* window, std::initializer_list<TCaptionClass> classes)
{
    const int base = StringBase();
    window->setWindowTitle(LoadStr(base + Tag(window)));
    for (QWidget* w : window->findChildren<QWidget*>()) {
        const TCaptionClass* match = nullptr;
        // The first listed class that fits wins, so a control that fits several kinds is treated
        // as the earliest of them in `classes`.
        for (const TCaptionClass& c : classes)
            if (isInstance(w, c)) {
                match = &c;
                break;
            }
        const int tag = Tag(w);
        // A control with Tag 0 keeps its design-time text, as does one of no listed class.
        if (!match || tag == 0)
            continue;
        setCaption(w, LoadStr(base + tag));
        // Example: a radio group with Tag 40 and three items gets its title from base+40 and its
        // items from base+41, base+42 and base+43; the static_cast relies on isInstance having
        // matched TRadioGroup.
        if (*match == TCaptionClass::RadioGroup) {
            auto* group = static_cast<TRadioGroup*>(w);
            for (int j = 0; j < group->ItemCount(); ++j)
                group->SetItem(j, LoadStr(base + tag + 1 + j));
        }
    }
}
