#pragma once
// Format › Text: the family, size, bold, italic, underline and colour that new texts are
// stamped with and the text being placed is previewed in. Existing texts keep theirs.
#include "app/text_font.h"
#include "chrome/format_dialog.h"

#include <optional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;

QString normalize_text_color(const QString& value);

struct TextFormatSettings {
    QString text_font = DEFAULT_TEXT_FONT;
    double text_size_mm = DEFAULT_TEXT_SIZE_MM;
    bool text_bold = false;
    bool text_italic = false;
    bool text_underline = false;
    QString text_color = DEFAULT_TEXT_COLOR;
};
// The window's values normalised; bold and italic only where the family has them.
TextFormatSettings text_format_settings(const DrawingFormatValues& values);

// The values to store; an empty optional leaves its field as it is (bold and italic are
// checked against the font again all the same).
struct TextFormatChange {
    std::optional<QString> text_font;
    std::optional<double> text_size_mm;
    std::optional<bool> text_bold;
    std::optional<bool> text_italic;
    std::optional<bool> text_underline;
    std::optional<QString> text_color;
};
// Stores the change, repaints the canvas (the text being placed follows), and with
// persist writes the settings file.
void apply_text_format_settings(Workbench& bench, const TextFormatChange& change, bool persist = false);

class TextFormatDialog : public FormatDialog {
public:
    explicit TextFormatDialog(Workbench& bench);
    // Over the window's workbench.

    TextFormatSettings original;
    QString _color;
    QComboBox* font_combo = nullptr;
    QDoubleSpinBox* size_spin = nullptr;
    QCheckBox* bold_check = nullptr;
    QCheckBox* italic_check = nullptr;
    QCheckBox* underline_check = nullptr;
    QPushButton* color_button = nullptr;

    void _load(const TextFormatSettings& map);
    void _set_color_button(const QString& color);
    QString _current_font() const;
    void _sync_supported_styles(const QString& font);
    void _set_font_from_combo();
    void _set_checks();
    void _choose_color();

protected:
    void apply_current(bool persist) override;
    void restore_original() override;

    TextFormatChange flags_from_boxes() const;
};

inline const Tr3 TEXT_FORMAT_TITLE = {"Формат текста", "Text format", "文字格式"};
