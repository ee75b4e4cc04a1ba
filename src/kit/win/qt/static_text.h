// The static text control of dialogs: one line from the left, in the dialog's font. A text too
// wide for the control keeps its place and size: it shows its first word with the space after
// it, an ellipsis where the middle was cut, and as much of the text's end as fits ("Scanning
// …long mount name"), and carries the whole text as its tooltip. A text without a space, or
// whose first word leaves no room, shows the ellipsis and the end alone. The control's text, as
// the program reads and accessibility tools see it, is always the whole text.
//
// A status line is a status bar to accessibility tools, with its text as a read-only text, and
// each change of its text is sent to them as a text change (the old text removed, the new one
// inserted), which screen readers present for a status bar; a plain static text only renames
// itself, which they do not announce.
#pragma once

#include <QLabel>
#include <QString>

class CStaticText : public QLabel {
public:
    explicit CStaticText(QWidget* pParent);

    // Sets the whole text and recomputes what is shown.
    void SetText(const QString& strText);
    // What a screen reader calls the control while its text is empty (its text names it
    // otherwise).
    void SetEmptyName(const QString& strName);
    // Makes the control a status line (see above); right after it is made.
    void SetStatusLine();
    bool IsStatusLine() const { return m_bStatusLine; }
    // What the control shows: the whole text, or its shortened form.
    QString ShownText() const { return m_strShown; }

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;
    void changeEvent(QEvent* pEvent) override;

private:
    void Update();

    QString m_strShown;
    QString m_strEmptyName;
    bool m_bStatusLine = false;
};
