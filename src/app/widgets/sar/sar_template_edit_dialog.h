#pragma once

#include "models/sar_template.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class TemplateColorChoices;

namespace bw::ui {
class BottomSheet;
class PlainLabel;
class TextField;
} // namespace bw::ui

// The sheet in which a marker template is made or edited: emoji, name, description and colour,
// with a live preview of its SAR text. It stores nothing: Save builds the SarTemplate, hands it to
// onSave and closes at once, without waiting for what onSave starts. Cancel and the sheet's own
// dismissal save nothing.
//
// Besides the required emoji and name, the emoji may hold neither ":" nor a line break and the
// description no line break: a marker made from such a template could not be read back from its
// "S:" text.
class SarTemplateEditDialog : public QWidget {
    Q_OBJECT
public:
    using OnSave = std::function<void(SarTemplate)>;

    // The colours offered, in order: green, red, orange, purple, blue, yellow, brown, grey.
    static const QList<QString> colorOptions;
    // The colour of a new template.
    static const QString defaultColor;

    // No template: a new one. Build it with the page that opens it as its parent.
    SarTemplateEditDialog(std::optional<SarTemplate> sarTemplate, OnSave onSave, QWidget *parent);

    // Opens the dialog over the page of `context` (90 % of the height). It closes without a result.
    static bw::ui::BottomSheet *open(QWidget *context, std::optional<SarTemplate> sarTemplate, OnSave onSave);

    bw::ui::TextField *emojiField() const { return _emojiController; }
    bw::ui::TextField *nameField() const { return _nameController; }
    bw::ui::TextField *descriptionField() const { return _descriptionController; }
    const QString &selectedColor() const { return _selectedColor; }
    void selectColor(const QString &colorHex);

    // "S:" + emoji + ":0,0", then ":" + description when there is one; "S::0,0" without an emoji.
    QString _getPreview() const;
    // Sets the error texts afresh; true when there are none.
    bool _validate();
    // Validates, then hands the template to onSave and closes.
    void _save();

private:
    void refreshPreview();

    std::optional<SarTemplate> _template;
    OnSave _onSave;
    QString _selectedColor;
    bw::ui::TextField *_emojiController = nullptr;
    bw::ui::TextField *_nameController = nullptr;
    bw::ui::TextField *_descriptionController = nullptr;
    TemplateColorChoices *m_colors = nullptr;
    bw::ui::PlainLabel *m_preview = nullptr;
};
