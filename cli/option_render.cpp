// SPDX-License-Identifier: MIT
// The usage synopsis and the --help lines, laid out from an option table.
#include "cli/option_table.h"

#include <cstring>

#include "cli/option_table_internal.h"

namespace {

// Help and usage lines end before the 80th column, so that a terminal of 80
// columns does not wrap them again.
constexpr size_t LINE_WIDTH = 79;
// A spelling wider than this has its help on a line of its own.
constexpr size_t HELP_SPELLING_WIDTH_MAX = 28;
const char USAGE_HEAD[] = "usage: ";
// Room for one option's spelling or usage item; long names are short.
constexpr size_t ITEM_SIZE = 160;

void put(const text_sink& sink, const char* text) {
    sink.put(sink.context, text, std::strlen(text));
}

void put_spaces(const text_sink& sink, size_t count) {
    for (; count > 0; --count) sink.put(sink.context, " ", 1);
}

// Words laid out from column `column` to LINE_WIDTH, later lines indented to
// `column`; a word longer than the room gets a line of its own.
struct line_wrap {
    const text_sink& sink;
    size_t column;
    size_t at;
};

void wrap_word(line_wrap* w, const char* word, size_t length) {
    if (w->at > w->column && w->at + 1 + length > LINE_WIDTH) {
        w->sink.put(w->sink.context, "\n", 1);
        put_spaces(w->sink, w->column);
        w->at = w->column;
    }
    if (w->at > w->column) {
        w->sink.put(w->sink.context, " ", 1);
        ++w->at;
    }
    w->sink.put(w->sink.context, word, length);
    w->at += length;
}

// Each space-separated word of `text`.
void wrap_words(line_wrap* w, const char* text) {
    while (*text != '\0') {
        while (*text == ' ') ++text;
        const char* end = text;
        while (*end != '\0' && *end != ' ') ++end;
        if (end > text) wrap_word(w, text, size_t(end - text));
        text = end;
    }
}

// "[--name VALUE]", the usage item of an option.
size_t usage_item(const option_record& r, char* out) {
    text_buffer b{out, ITEM_SIZE};
    add(&b, "[--");
    add(&b, r.long_name);
    if (takes_value(r)) {
        add(&b, " ");
        add(&b, r.value_name);
    }
    add(&b, "]");
    return b.used;
}

// The operands, each a word: the required ones, then "[MORE...]".
void wrap_operands(const option_table& table, line_wrap* w) {
    for (const char* name : table.operands) wrap_word(w, name, std::strlen(name));
    if (table.more_operands != nullptr) {
        char item[ITEM_SIZE];
        text_buffer b{item, ITEM_SIZE};
        add(&b, "[");
        add(&b, table.more_operands);
        add(&b, "...]");
        wrap_word(w, item, b.used);
    }
}

bool any_short(const option_table& table) {
    for (const option_record& r : table.options)
        if (r.short_name != 0 || r.digit_shorts) return true;
    return false;
}

// "-T, --threads N", "-1..-5, --level 1-5", or "    --store" beside options
// that have a short form.
size_t help_spelling(const option_record& r, bool align, char* out) {
    text_buffer b{out, ITEM_SIZE};
    if (r.digit_shorts) {
        const char range[] = {'-', char('0' + r.low), '.', '.', '-', char('0' + r.high), ',', ' '};
        add(&b, range, sizeof range);
    } else if (r.short_name != 0) {
        const char spelled[] = {'-', r.short_name, ',', ' '};
        add(&b, spelled, sizeof spelled);
    } else if (align) {
        add(&b, "    ");
    }
    add(&b, "--");
    add(&b, r.long_name);
    if (takes_value(r)) {
        add(&b, " ");
        add(&b, r.value_name);
    }
    return b.used;
}

void help_line(const text_sink& sink, const char* spelling, size_t length, const char* help,
               size_t width) {
    const size_t column = 2 + width + 2;
    put_spaces(sink, 2);
    sink.put(sink.context, spelling, length);
    if (length <= width) {
        put_spaces(sink, width + 2 - length);
    } else {
        sink.put(sink.context, "\n", 1);
        put_spaces(sink, column);
    }
    line_wrap w{sink, column, column};
    wrap_words(&w, help);
    sink.put(sink.context, "\n", 1);
}

} // namespace

void render_usage(const option_table& table, const text_sink& sink) {
    put(sink, USAGE_HEAD);
    put(sink, table.program);
    put(sink, " ");
    const size_t head = std::strlen(USAGE_HEAD) + std::strlen(table.program) + 1;
    line_wrap w{sink, head, head};
    char item[ITEM_SIZE];
    for (const option_record& r : table.options)
        if (!r.ends_parse) wrap_word(&w, item, usage_item(r, item));
    wrap_operands(table, &w);
    put(sink, "\n");

    bool first = true;
    for (const option_record& r : table.options) {
        if (!r.ends_parse) continue;
        if (first) {
            put_spaces(sink, std::strlen(USAGE_HEAD));
            put(sink, table.program);
            put(sink, " ");
        } else {
            put(sink, " | ");
        }
        put(sink, "--");
        put(sink, r.long_name);
        first = false;
    }
    if (!first) put(sink, "\n");
}

void render_short_usage(const option_table& table, const text_sink& sink) {
    put(sink, USAGE_HEAD);
    put(sink, table.program);
    put(sink, " [OPTION...]");
    for (const char* name : table.operands) {
        put(sink, " ");
        put(sink, name);
    }
    if (table.more_operands != nullptr) {
        put(sink, " [");
        put(sink, table.more_operands);
        put(sink, "...]");
    }
    put(sink, "\n");
}

void render_help(const option_table& table, const text_sink& sink) {
    const bool align = any_short(table);
    // Help starts two columns after the widest spelling, but not so far to
    // the right that little room is left: a wider spelling has its help on
    // the next line.
    char spelling[ITEM_SIZE];
    size_t width = 2 + (align ? 4 : 0); // the "--" line's spelling
    for (const option_record& r : table.options) {
        const size_t length = help_spelling(r, align, spelling);
        if (length <= HELP_SPELLING_WIDTH_MAX && length > width) width = length;
    }
    render_usage(table, sink);
    put(sink, table.summary);
    put(sink, "\n\n");
    for (const option_record& r : table.options)
        help_line(sink, spelling, help_spelling(r, align, spelling), r.help, width);
    help_line(sink, align ? "    --" : "--", align ? 6 : 2, "end of options", width);
    if (table.closing != nullptr) {
        put(sink, "\n");
        line_wrap w{sink, 0, 0};
        wrap_words(&w, table.closing);
        put(sink, "\n");
    }
    if (!table.statuses.empty()) {
        put(sink, "\nExit status:\n");
        size_t status_width = 0;
        for (const status_record& s : table.statuses)
            if (std::strlen(s.status) > status_width) status_width = std::strlen(s.status);
        for (const status_record& s : table.statuses)
            help_line(sink, s.status, std::strlen(s.status), s.meaning, status_width);
    }
}
