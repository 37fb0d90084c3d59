// The edit command strip: a row at the left of the status bar that holds the prompt of a
// transform while it runs, in place of the North and East labels.
#include "app/main_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStatusBar>

void MainWindow::show_edit_transform_status(const QString& message, bool, bool)
{
    if (!statusBar)
        return;
    if (!_edit_command_strip) {
        _edit_command_strip = new QWidget(statusBar);
        _edit_command_strip->setObjectName(QStringLiteral("edit_command_strip"));
        auto* row = new QHBoxLayout(_edit_command_strip);
        row->setContentsMargins(0, 0, 0, 0);
        _edit_command_prompt = new QLabel(_edit_command_strip);
        _edit_command_prompt->setMinimumWidth(200);
        row->addWidget(_edit_command_prompt, 1);
        statusBar->insertWidget(0, _edit_command_strip, 1);
    }
    if (nord_label)
        nord_label->hide();
    if (east_label)
        east_label->hide();
    _edit_command_prompt->setText(message);
    _edit_command_strip->show();
    statusBar->clearMessage();
}

void MainWindow::hide_edit_transform_status()
{
    if (_edit_command_strip)
        _edit_command_strip->hide();
    if (nord_label)
        nord_label->show();
    if (east_label)
        east_label->show();
    if (statusBar)
        statusBar->clearMessage();
}
