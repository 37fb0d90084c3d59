#pragma once
// A scripted dialog service that also records the save prompt's proposed path and filter
// list, and answers it with a chosen filter.
#include "app/dialog_service.h"

#include <deque>

class SaveDialogs : public ScriptedDialogService {
public:
    QString proposed, filters;
    std::deque<QString> filter_answers;
    QString get_save_file_name(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                               QString* selected_filter) override
    {
        proposed = dir;
        filters = filter;
        if (selected_filter && !filter_answers.empty()) {
            *selected_filter = filter_answers.front();
            filter_answers.pop_front();
        }
        return ScriptedDialogService::get_save_file_name(parent, caption, dir, filter, selected_filter);
    }
};
