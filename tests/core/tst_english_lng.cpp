// The built-in English language file: its sections, book names, reference
// patterns, message texts and their value literals.
#include "qvLang.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

// ---------------------------------------------------------------------------
// A plain reading of the file: sections, key=value lines, comments.

struct Entry {
    QString key;
    QString value;  // raw text after the first "=", untrimmed
};

// One "[name]" block. A line after the header that is not blank goes to comments or to body, and
// body lines with a key before "=" are split into entries as well, so a body larger than entries
// means some line is not key=value.
struct Section {
    QString name;
    int headerLine = -1;  // 0-based line of "[name]"
    QStringList comments;  // lines beginning with "#", in order
    QStringList body;  // every other non-empty line, trimmed, in order
    QList<Entry> entries;  // the body lines that hold "="
};

// The parsed file. lines keeps the whole text as read, blank lines and anything ahead of the first
// header included, while sections holds only what follows a header. Tests that care about
// positions use lines, those that care about content use sections.
struct LngFile {
    bool utf8Ok = false;
    bool hasBom = false;
    QStringList lines;
    QList<Section> sections;

    // Compares the name exactly, case included, and gives the first match or nullptr. The pointer
    // leads into the sections list, so it stays good only while the LngFile lives unchanged.
    const Section* find(const QString& name) const
    {
        for (const Section& s : sections)
            if (s.name == name)
                return &s;
        return nullptr;
    }
    // The raw text of the first matching key, not trimmed or decoded. An absent section or key
    // gives "<missing>" instead of an empty string, so a comparison with the wanted text fails
    // with a readable reason.
    QString value(const QString& section, const QString& key) const
    {
        if (const Section* s = find(section))
            for (const Entry& e : s->entries)
                if (e.key == key)
                    return e.value;
        return QStringLiteral("<missing>");
    }
};

// Goes through the lines once, with cur as the section being filled. Each line is tried as blank,
// header, comment and body, in that order, and the first kind that fits takes it. A line inside a
// section that starts with "[" and ends with "]" therefore begins a new section.
LngFile Parse(const QByteArray& bytes)
{
    LngFile f;
    QStringDecoder dec(QStringDecoder::Utf8);
    // The decoder does its work when the result becomes a QString, so hasError() below can only be
    // asked after this line.
    QString text = dec.decode(bytes);
    f.utf8Ok = !dec.hasError() && !bytes.isEmpty();
    f.hasBom = text.startsWith(QChar(0xFEFF));
    if (f.hasBom)
        text.remove(0, 1);
    // The pair is listed before its single characters: with "\r" first, each CRLF would count as
    // two breaks and the line numbers after it would be wrong.
    f.lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    Section* cur = nullptr;
    for (int i = 0; i < f.lines.size(); ++i) {
        const QString t = f.lines[i].trimmed();
        if (t.isEmpty())
            continue;
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
            // The brackets are cut off by taking size - 2 characters from position 1: "[Books]"
            // has 7 characters and yields the 5 of "Books". Blanks inside the brackets would stay
            // in the name.
            f.sections.append(Section{t.mid(1, t.size() - 2), i, {}, {}, {}});
            // Taken afresh after each append, because growing the list may move its elements and
            // leave an older pointer dangling.
            cur = &f.sections.last();
            continue;
        }
        if (!cur)
            continue;
        // Only a "#" that opens the line marks a comment. One inside a value, as in key=#13#10, is
        // left for Decode to read as a character code.
        if (t.startsWith(QLatin1Char('#'))) {
            cur->comments << t;
            continue;
        }
        // Lines without "=" are kept here too, which is how the search patterns and the notice and
        // welcome texts reach their tests.
        cur->body << t;
        // The position is sought in the untrimmed line so that blanks around the value survive: "a
        // = b " gives the key "a" and the value " b ". MessageValuesAreWellFormedLiterals relies
        // on that to find stray blanks. Only the first "=" separates; later ones belong to the
        // value.
        const qsizetype eq = f.lines[i].indexOf(QLatin1Char('='));
        // No "=" gives -1 and one in the first column gives 0; neither has a key, so such a line
        // counts in body alone.
        if (eq > 0)
            cur->entries.append(Entry{f.lines[i].left(eq).trimmed(), f.lines[i].mid(eq + 1)});
    }
    return f;
}

// Parsed at the first call and kept for the rest of the run. The tests read the same constant
// object, so pointers and references into it stay valid between calls and no test can affect
// another through it.
const LngFile& English()
{
    static const LngFile f = Parse(DefaultLanguageFileBytes());
    return f;
}

// ---------------------------------------------------------------------------
// Value literals: quoted pieces with doubled quotes inside, and #nnn character
// codes (0..255) between them. A value that starts with neither is plain text.

struct Decoded {
    // Ok comes first and is the default, so an empty Decoded{} means success with empty text.
    // Malformed is a quoted piece left open or followed by something other than a code; BadCode is
    // a "#" without digits or with a number above 255.
    enum Status { Ok, Malformed, BadCode } status = Ok;
    QString text;
};

// Reads the value piece by piece: at the top of the loop i stands at the start of a piece, and
// each branch moves it past what it took. An error drops the text gathered so far and returns an
// empty one. Callers that pass values from the file trim them first, because a leading blank would
// make a quoted value count as plain text.
Decoded Decode(const QString& v)
{
    // A value of one character reads as empty yet with status Ok, so a lone 1 has to be stored as
    // '1' in quotes to come through.
    if (v.size() < 2)
        return {};
    // The first character alone decides. In "plain text's fine" the later quote has no meaning,
    // since the value is returned whole.
    if (v[0] != QLatin1Char('\'') && v[0] != QLatin1Char('#'))
        return {Decoded::Ok, v};
    QString out;
    qsizetype i = 0;
    while (i < v.size()) {
        if (v[i] == QLatin1Char('#')) {
            // j runs to the first character that is no digit. For "#13#10" it stops at 3 with i at
            // 0, so the two characters "13" are converted and the next piece starts at the second
            // "#".
            qsizetype j = i + 1;
            while (j < v.size() && v[j].isDigit())
                ++j;
            bool ok = false;
            const uint code = v.mid(i + 1, j - i - 1).toUInt(&ok);
            // ok is false for no digits at all, as in the lone "#" that ends "'a'#", and for a
            // number too large for uint. #300 converts but exceeds the limit of 255.
            if (!ok || code > 255)
                return {Decoded::BadCode, {}};
            out += QChar(char16_t(code));
            i = j;
        } else if (v[i] == QLatin1Char('\'')) {
            ++i;
            bool closed = false;
            while (i < v.size() && !closed) {
                if (v[i] != QLatin1Char('\''))
                    out += v[i++];
                else if (i + 1 < v.size() && v[i + 1] == QLatin1Char('\'')) {
                    // Two quotes in a row stand for one. In "''''" i is 1 after the opening quote,
                    // positions 1 and 2 add a single quote and move i to 3, and the last one, with
                    // nothing after it, closes the piece.
                    out += QLatin1Char('\'');
                    i += 2;
                } else {
                    ++i;
                    closed = true;
                }
            }
            // After a closing quote only the end of the value or a "#" may come. A second quoted
            // piece cannot follow directly, since its opening quote would have been read as the
            // doubled one above; "'abc'x" fails here.
            if (!closed || (i < v.size() && v[i] != QLatin1Char('#')))
                return {Decoded::Malformed, {}};
        } else {
            // Reached only behind a character code: the value starts with a quote or "#", and a
            // quoted piece followed by other text has already failed. So "#65x" becomes "Ax".
            out += v[i++];
        }
    }
    return {Decoded::Ok, out};
}

QString S(const char* s) { return QString::fromUtf8(s); }

// Every "rc_" message key the program looks up. A key missing here shows
// "..." on screen, so this list guards against losing one.
const char* const kMessageKeys[] = {
    "rc_adding_topics", "rc_addxref_range_too_big", "rc_All_modules", "rc_app_message_title",
    "rc_autoupdate_checkfailed", "rc_autoupdate_loading", "rc_autoupdate_msg10", "rc_autoupdate_msg11a",
    "rc_autoupdate_msg11b", "rc_autoupdate_msg2", "rc_autoupdate_msg3", "rc_autoupdate_msg9",
    "rc_autoupdate_newtiltes", "rc_background_texture_tip", "rc_bible_reload", "rc_bible_reload_changed",
    "rc_bible_view_par_compb", "rc_bible_view_par_compbase", "rc_bible_view_par_compc",
    "rc_bible_view_par_compcharacters", "rc_bible_view_par_compp", "rc_bible_view_par_comppercentage",
    "rc_bible_view_par_isbase", "rc_bible_view_par_isbase_NoSec", "rc_biblehl_user_description",
    "rc_biblesearch_create", "rc_biblesearch_search_locked", "rc_biblesearch_search_stats_locked",
    "rc_bibletreeview_title", "rc_bibleview_opts_BibleMode_Interlinear", "rc_bibleview_opts_pgBible_caption",
    "rc_bibleview_opts_pgBibleCompare_caption", "rc_bibleview_opts_pgBibleDcts_caption",
    "rc_bibleview_opts_pgBibleGenBehavior_caption", "rc_bibleview_opts_pgBibleGloss_caption",
    "rc_bibleview_opts_pgBibleGloss_lblBGloss_caption",
    "rc_bibleview_opts_pgBibleGloss_lblGlossAddTitles_caption", "rc_bibleview_opts_pgBibleHeadings_caption",
    "rc_bibleview_opts_pgBibleInlineCmts_caption", "rc_bibleview_opts_pgBibleMorph_caption",
    "rc_bibleview_opts_pgBibleMorph_lemma", "rc_bibleview_opts_pgBibleMorph_lemma_trans",
    "rc_bibleview_opts_pgBibleMorph_morphology", "rc_bibleview_opts_pgBibleMorph_original_trans",
    "rc_bibleview_opts_pgBibleOriginalWord_caption", "rc_bibleview_opts_pgBibleStrong_caption",
    "rc_bibleview_opts_pgBibleStrong_strongs", "rc_bibleview_opts_pgBibleXRefsFootnotes_caption",
    "rc_bibleview_opts_pgCmtLinks_caption", "rc_bibleview_opts_pgGeneral_caption",
    "rc_bibleview_opts_pgInterlinear_caption", "rc_bibleview_opts_pgLemma_caption",
    "rc_bibleview_opts_pgLookupOptions_caption", "rc_bibleview_opts_pgUserToggles_caption",
    "rc_bibleview_opts_pgUserToggles_lbl", "rc_bibleview_opts_pgUserToggles_list",
    "rc_bibleview_setorigvoltitle_confirm", "rc_bibleview_setorigvoltitle_failed", "rc_bibleview_title",
    "rc_bibleview_unsaved_set_desc", "rc_bibleview_word_popup_order_gloss", "rc_bibleview_word_popup_order_if",
    "rc_bibleview_word_popup_order_lemma", "rc_bibleview_word_popup_order_lemtranslit",
    "rc_bibleview_word_popup_order_morph", "rc_bibleview_word_popup_order_strongs",
    "rc_bibleview_word_popup_order_translit", "rc_bibleview_word_popup_order_word", "rc_bkms_warn",
    "rc_bksearch", "rc_bksearch_hint", "rc_bksearch_ref", "rc_bksearch_ref_hint", "rc_blngs_requiresnewer",
    "rc_bm_mnu_bm_delete", "rc_bm_none_hint", "rc_Books", "rc_booksearch_busy", "rc_booksearch_cancelsearch",
    "rc_booksearch_choosebooks", "rc_booksearch_create", "rc_booksearch_createindex", "rc_booksearch_curmod",
    "rc_booksearch_export_topics", "rc_booksearch_found", "rc_booksearch_found_num_modules",
    "rc_booksearch_matchcount", "rc_booksearch_nocurmod", "rc_booksearch_nomatches",
    "rc_booksearch_nomatchesin", "rc_booksearch_notindexed", "rc_booksearch_notindexed_ignored",
    "rc_booksearch_notindexed_parent", "rc_booksearch_options", "rc_booksearch_options_all",
    "rc_booksearch_options_any", "rc_booksearch_options_bible_refs", "rc_booksearch_options_content",
    "rc_booksearch_options_ignore_case", "rc_booksearch_options_ignore_diacritics",
    "rc_booksearch_options_ignore_punctuation", "rc_booksearch_options_only_bible_refs",
    "rc_booksearch_options_phrase", "rc_booksearch_options_regex", "rc_booksearch_options_sep",
    "rc_booksearch_options_subjects", "rc_booksearch_options_whole_words", "rc_booksearch_quick",
    "rc_booksearch_readingplansonly", "rc_booksearch_search_locked", "rc_booksearch_searching",
    "rc_booksearch_what", "rc_booksearchview_title", "rc_bookview_addbookcomments",
    "rc_bookview_addchaptercomments", "rc_bookview_addcomments", "rc_bookview_addtopic",
    "rc_bookview_addtopic_or", "rc_bookview_addtopicerr", "rc_bookview_alternatively",
    "rc_bookview_Bbutton_hint", "rc_bookview_bkmexists", "rc_bookview_bookmarks", "rc_bookview_buildingtree",
    "rc_bookview_buildwidx", "rc_bookview_buildwordindex", "rc_bookview_Cbutton_hint",
    "rc_bookview_changemodule", "rc_bookview_checkindexforstrongs", "rc_bookview_createsidx_err",
    "rc_bookview_createsidx_err3", "rc_bookview_deletemod_confirm", "rc_bookview_deletemod_failed",
    "rc_bookview_deltopic_ask", "rc_bookview_deltopic_subtopic", "rc_bookview_deltopicchoose",
    "rc_bookview_deltopicerr", "rc_bookview_deltopicerr2", "rc_bookview_deltopicselmod",
    "rc_bookview_detectvrefall", "rc_bookview_detectvrefsel", "rc_bookview_dev_noexist",
    "rc_bookview_dnd_cannot_convert", "rc_bookview_dnd_cmt_exist", "rc_bookview_dnd_copying",
    "rc_bookview_dnd_dct_groupinitials", "rc_bookview_dnd_err", "rc_bookview_editbkm",
    "rc_bookview_entercomments", "rc_bookview_errupdatecontent", "rc_bookview_existingbook",
    "rc_bookview_existingchapter", "rc_bookview_find", "rc_bookview_findinbible",
    "rc_bookview_findmorphinbible", "rc_bookview_goto", "rc_bookview_idx_books_background",
    "rc_bookview_idx_catching_up_bookof1", "rc_bookview_idx_catching_up_bookof2", "rc_bookview_idx_of",
    "rc_bookview_idx_progress", "rc_bookview_idx_progress_v2", "rc_bookview_idx_reindex_books",
    "rc_bookview_idx_start_bookof", "rc_bookview_idx_starting", "rc_bookview_indexing",
    "rc_bookview_inline_matches", "rc_bookview_insertbkm", "rc_bookview_loadtopics_err", "rc_bookview_lookup",
    "rc_bookview_lookup_nf", "rc_bookview_newtopic", "rc_bookview_newtopicchoose", "rc_bookview_nocmtentry",
    "rc_bookview_nocommentsfor", "rc_bookview_noid", "rc_bookview_optionsfor",
    "rc_bookview_removeuserformatting", "rc_bookview_requiresnewer", "rc_bookview_resetidx_both_start_bookof",
    "rc_bookview_resetidx_ref_start_bookof", "rc_bookview_resetidx_start_bookof", "rc_bookview_seeothercmts",
    "rc_bookview_selecttopic", "rc_bookview_setorigmodid_confirm", "rc_bookview_setorigmodid_failed",
    "rc_bookview_tip_abbrev", "rc_bookview_tip_author", "rc_bookview_tip_categories",
    "rc_bookview_tip_description", "rc_bookview_tip_keywords", "rc_bookview_tip_path",
    "rc_bookview_tip_publishdate", "rc_bookview_tip_title", "rc_bookview_title", "rc_bookview_topicslist",
    "rc_bookview_unsupported_rvf", "rc_bookview_updtopicchoose", "rc_bookview_updtopicerr", "rc_bookview_updvref",
    "rc_bookview_updvreferr",
    "rc_bookview_Vbutton_hint", "rc_bookview_warn_invalidid", "rc_btext_next_chapter", "rc_btext_prev_chapter",
    "rc_btext_start_of_chapter", "rc_bv_biblesets", "rc_bv_sync_choose", "rc_Calendar_View",
    "rc_clip_gotoverse", "rc_clip_init_notice", "rc_clip_offsetvref", "rc_clip_pastetolist",
    "rc_clip_truncate", "rc_close_view_warn", "rc_cmdSWAllMods", "rc_cmdSWCurMod", "rc_cmdSWCurModsOfBKV",
    "rc_cmdSWSavedLayout", "rc_cmdSWSavedLayout_Hint", "rc_cmdSWSavedSet", "rc_cmdSWSavedSet_Hint",
    "rc_cmdSWUserSet", "rc_Commentaries", "rc_complex_asian_again", "rc_complex_asian_warn",
    "rc_confirm_disable_clip", "rc_copy_verse_from", "rc_copy_verse_from_with",
    "rc_copy_verse_sets_confirmdelete", "rc_copy_verse_sets_notexists", "rc_copy_verse_sets_overwrite",
    "rc_copy_verse_sets_save_name", "rc_copy_verse_to", "rc_copy_verse_to_with", "rc_copy_verse_verses",
    "rc_custtabs_applysaved", "rc_custtabs_bks", "rc_custtabs_cleartree", "rc_custtabs_cmts",
    "rc_custtabs_dcts", "rc_custtabs_delete", "rc_custtabs_entername", "rc_custtabs_layoutexists",
    "rc_custtabs_maps", "rc_custtabs_modinsets", "rc_custtabs_noauthor", "rc_custtabs_nocategory",
    "rc_custtabs_nokeyword", "rc_custtabs_nolanguage", "rc_custtabs_nopublisher", "rc_custtabs_personal",
    "rc_custtabs_placeholder", "rc_custtabs_plans", "rc_custtabs_selmods", "rc_dctnot_lemma",
    "rc_dctnot_morph", "rc_dctnot_strong", "rc_dctnot_wordlookup", "rc_Dictionaries", "rc_dis_mod_morexist",
    "rc_dis_mod_warn", "rc_display_topic_no_view", "rc_display_topic_no_view_create", "rc_dlf_cancel",
    "rc_dlf_downloading", "rc_dlf_err", "rc_dlm_appreciation", "rc_dlm_free", "rc_dlm_latestversioninstalled",
    "rc_dlm_loadingmods", "rc_dlm_loadingrepinfo", "rc_dlm_modinfofail", "rc_dlm_modinforepo",
    "rc_dlm_modules", "rc_dlm_official", "rc_dlm_repinfofail", "rc_dlm_selected", "rc_dlm_selectone",
    "rc_dlm_selmod", "rc_dlm_st_latestinstalled", "rc_dlm_st_neweravail", "rc_dlm_st_notinstalled",
    "rc_dlm_totalsize", "rc_dlm_version", "rc_dlm_versiondate", "rc_dlr_delconfirm", "rc_dr_dev",
    "rc_dr_missed_day_warning", "rc_dr_no_dev", "rc_dr_no_more", "rc_dr_no_readings", "rc_dr_rdp_for_today",
    "rc_dr_rdp_no_cal", "rc_error_opening_bible_file", "rc_fileskin_hint", "rc_frmBookTopicGoto",
    "rc_group_lng_any", "rc_group_lng_none", "rc_hlclrs_dark_color", "rc_hlclrs_light_color",
    "rc_hlclrs_sample_text", "rc_html_loaderr", "rc_html_loadinfo", "rc_html_parallel_no_bible",
    "rc_html_searchview_dctnotfound", "rc_html_verse_list_default", "rc_hyper_bookmarks_next",
    "rc_hyper_bookmarks_none", "rc_hyper_defbible", "rc_hyper_noidwarn", "rc_hyper_notextwarn",
    "rc_hyper_recognized", "rc_instmod_askrestart", "rc_instmod_browsefilter_all",
    "rc_instmod_browsefilter_allsupported", "rc_instmod_copyfailed", "rc_instmod_copyfailednfp",
    "rc_instmod_enterurl", "rc_instmod_extractfail", "rc_instmod_extracting", "rc_instmod_extractretry",
    "rc_instmod_filter_allarch", "rc_instmod_filter_qvmods", "rc_instmod_instsuccess",
    "rc_instmod_instsuccess_more", "rc_instmod_inuse", "rc_instmod_invalidurl", "rc_instmod_lblfiles",
    "rc_instmod_noaffspellfile", "rc_instmod_nomodsinarch", "rc_instmod_nomodsinarch_more",
    "rc_instmod_passmsg", "rc_instmod_passmsgtitle", "rc_instmod_targetexists",
    "rc_instmod_targetexists_hueloomery", "rc_instmod_targetexists_quorvel", "rc_instmod_targetexists_warning",
    "rc_instmod_tmpdirfail", "rc_instmod_unknowntype", "rc_internalskins_hint", "rc_invalid_email",
    "rc_layouts_user_description", "rc_lblMinMaxTopicID", "rc_lblModulesToSearch", "rc_lblTopicIDOn",
    "rc_lemhomtransl", "rc_lemma", "rc_lemma_hom", "rc_lemtransl", "rc_List_View", "rc_lookup", "rc_lyt_as",
    "rc_lyt_confirm_delete", "rc_lyt_fmttoolbar_close_error", "rc_lyt_loading", "rc_lyt_no_empty",
    "rc_lyt_saving", "rc_lyt_update", "rc_lyt_user_layout", "rc_madexcept", "rc_main_mnu_addxef",
    "rc_main_mnu_chapter", "rc_main_mnu_closeview", "rc_main_mnu_copy", "rc_main_mnu_copy_selection",
    "rc_main_mnu_copy_special", "rc_main_mnu_copy_until", "rc_main_mnu_delxref", "rc_main_mnu_find",
    "rc_main_mnu_nb", "rc_main_mnu_view_in_bibleview", "rc_manuallysaveconfig_error",
    "rc_manuallysaveconfig_saved", "rc_Maps_and_Graphics", "rc_maximize_view_warn", "rc_memory_usage",
    "rc_minimize_view_warn", "rc_mnu_copy_to_list", "rc_mnu_paste_to_editor", "rc_mnu_search_select_all",
    "rc_modfail_err", "rc_modfail_err_errorword", "rc_modfail_sendbug", "rc_modfail_suppress",
    "rc_morebuttons_hint", "rc_morph", "rc_mp_cmtsonly", "rc_mp_compacting", "rc_mp_compacting_err",
    "rc_mp_compress", "rc_mp_detectstrongs_perc", "rc_mp_detectstrongs_start", "rc_mp_detectvrefs",
    "rc_mp_detectvrefs_confirm", "rc_mp_detectvrefs_current", "rc_mp_detectvrefs_err",
    "rc_mp_detectvrefs_perc", "rc_mp_detectvrefs_progress", "rc_mp_detectvrefs_redetect_existing",
    "rc_mp_detectvrefs_start", "rc_mp_enc_user_notallowed", "rc_mp_nonenc_nonuser", "rc_mp_nonuseronly",
    "rc_mp_notallowed", "rc_mp_reopen", "rc_mp_rtf", "rc_mp_rtf_confirm", "rc_mp_rtf_converting",
    "rc_mp_rtf_current", "rc_mp_rtf_err", "rc_mp_rtf_nothingtodo", "rc_mp_rtf_progress", "rc_mp_selectaction",
    "rc_mp_user", "rc_msg_add_first_verses", "rc_msg_bible_files_path", "rc_msg_bm_confirm_deleteall",
    "rc_msg_bm_confirm_overwrite", "rc_msg_bm_exists", "rc_msg_bm_no_more_vacancies",
    "rc_msg_change_bible_all_confirm", "rc_msg_clear_used_colors", "rc_msg_clear_vl",
    "rc_msg_default_always_visible", "rc_msg_duplicate_bible_id", "rc_msg_duplicate_bible_title",
    "rc_msg_duplicate_book_id", "rc_msg_exporttopics_abort", "rc_msg_exporttopics_conversion_failed",
    "rc_msg_exporttopics_converting", "rc_msg_exporttopics_exporting", "rc_msg_exporttopics_fileexists",
    "rc_msg_exporttopics_format_err", "rc_msg_exporttopics_writing_file", "rc_msg_no_bible_found",
    "rc_msg_no_valid_bibles", "rc_msg_requires_newer_ver", "rc_msg_too_many_verses_body",
    "rc_msg_use_def_font", "rc_msg_vl_rename_body", "rc_msg_vl_rename_exists", "rc_msg_vl_rename_title",
    "rc_msg_vl_save_body", "rc_msg_vl_save_prompt_body", "rc_msg_vl_save_title", "rc_msg_vl_save_title_exists",
    "rc_mybook_descr", "rc_mybook_title", "rc_mycmt_descr", "rc_mycmt_title", "rc_new_mod_continue",
    "rc_new_mod_details", "rc_new_mod_noview", "rc_new_mod_view", "rc_new_mods_choose",
    "rc_new_mods_list_more", "rc_new_mods_make_sure", "rc_new_rptpl", "rc_newcmt_addconfirm",
    "rc_newfolder_entername", "rc_newmod_fileexists", "rc_newmod_wrongdir", "rc_newmods_count",
    "rc_newmods_list", "rc_no_book_view_set", "rc_no_saved_sets", "rc_no_verses_in_bible", "rc_nomatch",
    "rc_origgloss", "rc_origtransl", "rc_pp_noinstalledprinted", "rc_pp_pagenum", "rc_pp_printtitle",
    "rc_prefefined_layouts_1", "rc_prefefined_layouts_2", "rc_prefefined_layouts_3", "rc_prefefined_layouts_4",
    "rc_prefefined_layouts_5", "rc_prefefined_layouts_6", "rc_prefefined_layouts_7", "rc_prefefined_layouts_8",
    "rc_prefefined_layouts_9", "rc_rdp_bv_close", "rc_rdp_bv_done", "rc_rdp_bv_startreading",
    "rc_rdp_bv_stopreading", "rc_rdp_defabbrev", "rc_rdp_deffilename", "rc_rdp_deftitle_prefix",
    "rc_rdp_enterpassages", "rc_rdp_finishon", "rc_rdp_invaliddate", "rc_rdp_noabbrev", "rc_rdp_nopassages",
    "rc_rdp_nopath", "rc_rdp_notitle", "rc_rdp_parsed", "rc_rdp_prev_chapperday", "rc_rdp_prev_sessions",
    "rc_rdp_prev_starton", "rc_rdp_prev_verseperday", "rc_rdp_props_ask_update", "rc_rdp_props_chapters",
    "rc_rdp_props_chapters_msg", "rc_rdp_props_completed", "rc_rdp_props_remaining", "rc_rdp_props_sessions",
    "rc_rdp_props_sessions_msg", "rc_rdp_props_verses", "rc_rdp_props_verses_msg", "rc_rdp_toomanypassages",
    "rc_rdpc_check_tip", "rc_rdpc_list_date", "rc_rdpc_list_passage", "rc_rdpc_list_passages",
    "rc_rdpc_list_session", "rc_rdpc_list_sessions", "rc_rdpc_no_calendar", "rc_Reading_Plans",
    "rc_rva_use_language", "rc_search_quick", "rc_search_vkeyb", "rc_search_vkeyb_close",
    "rc_search_vkeyb_delete", "rc_searching_verses", "rc_searchrange_confirm_delete",
    "rc_searchrange_confirm_duplicate", "rc_searchrange_entername", "rc_searchrange_invalidname",
    "rc_searchview_bookhint", "rc_searchview_ctxmenu_clear", "rc_searchview_ctxmenu_copy_hint",
    "rc_searchview_ctxmenu_copy_selbooks", "rc_searchview_ctxmenu_copy_selected",
    "rc_searchview_ctxmenu_copyall", "rc_searchview_ctxmenu_copyone", "rc_searchview_ctxmenu_paste_selbooks",
    "rc_searchview_ctxmenu_paste_selected", "rc_searchview_ctxmenu_pasteall",
    "rc_searchview_ctxmenu_pasteeditor_selbooks", "rc_searchview_ctxmenu_pasteeditor_selected",
    "rc_searchview_ctxmenu_pasteeditorall", "rc_searchview_ctxmenu_pasteeditorone",
    "rc_searchview_ctxmenu_pasteone", "rc_searchview_ctxmenu_selectall",
    "rc_searchview_ctxmenu_stats_pastecustomrange", "rc_searchview_ctxmenu_stats_pasteeditorall",
    "rc_searchview_ctxmenu_stats_selectallcopy", "rc_searchview_ctxmenu_view",
    "rc_searchview_ctxmenu_viewcompare", "rc_searchview_dctsel", "rc_searchview_fndmatches",
    "rc_searchview_matches", "rc_searchview_noverses", "rc_searchview_parsed_expr_prefix",
    "rc_searchview_searching", "rc_searchview_switched_to_boolean", "rc_searchview_title", "rc_sel_one_text",
    "rc_select_inline_cmts", "rc_select_lookup_dcts", "rc_selectbibles_no_matching_bibles",
    "rc_selectbibles_prompt_save_empty_set", "rc_selectbibles_prompt_save_set", "rc_senderrors_info",
    "rc_shutdown_lblStatus", "rc_skin_border", "rc_skin_editor", "rc_skin_editor_hint", "rc_skin_hint",
    "rc_skin_inspector", "rc_skin_inspector_active", "rc_skin_inspector_hint", "rc_skin_inspector_type",
    "rc_skin_no_load", "rc_skin_none", "rc_skin_qv3default", "rc_skin_reload_failed",
    "rc_skin_reload_not_needed", "rc_skin_reload_not_supported", "rc_skin_reloaded", "rc_smadv_bvdefault",
    "rc_smadv_moddefault", "rc_smadv_notsupported", "rc_snip_del_conf", "rc_snip_descr", "rc_snip_maxsnips",
    "rc_snip_value", "rc_spell_loading", "rc_spell_more_dictionaries", "rc_splash_build_index",
    "rc_stat_abbrev_lemma", "rc_stat_abbrev_morph", "rc_stat_abbrev_orig", "rc_stat_abbrev_strong",
    "rc_stat_highlight_orig_count", "rc_stat_lemma_count", "rc_stat_more_entries", "rc_stat_more_refs",
    "rc_stat_morph_count", "rc_stat_prg",
    "rc_stat_prg_highlight_orig", "rc_stat_prg_lemma", "rc_stat_prg_morph", "rc_stat_prg_search",
    "rc_stat_prg_strong", "rc_stat_search_count", "rc_stat_search_matches", "rc_stat_strong_count",
    "rc_statistics", "rc_Stats_&_Actions", "rc_statusbar_active", "rc_stbar_cmt", "rc_stbar_dct",
    "rc_strong_in_orig", "rc_strong_same_as_prev", "rc_strongs", "rc_strongs_or_lemma", "rc_style_hint",
    "rc_tab_extra_info", "rc_tab_hint_default", "rc_tab_nt_only", "rc_tab_ont", "rc_tab_ot_only",
    "rc_tab_volumes_interlinear", "rc_tab_volumes_interlinear_extrainfo", "rc_tab_volumes_interlinear_hint",
    "rc_tab_volumes_list", "rc_tab_volumes_parallel", "rc_tabvolume_assignflags_confirm", "rc_tabvolume_info",
    "rc_tabvolume_interlinear_sticky", "rc_tabvolume_list_sticky", "rc_tabvolume_make_default",
    "rc_tabvolume_mnu_assignflags", "rc_tabvolume_mnu_biblesets_allbibles", "rc_tabvolume_mnu_biblesets_edit",
    "rc_tabvolume_mnu_browseforicon", "rc_tabvolume_mnu_generaloptions", "rc_tabvolume_mnu_iconactions",
    "rc_tabvolume_mnu_noicon", "rc_tabvolume_mnu_noicontitle", "rc_tabvolume_mnu_optionsfor",
    "rc_tabvolume_mnu_removeallicons", "rc_tabvolume_mnu_setbibleflag", "rc_tabvolume_mnu_setcoloredicon",
    "rc_tabvolume_mnu_setflag", "rc_tabvolume_mnu_seticon", "rc_tabvolume_mnu_setotherflag",
    "rc_tabvolume_mnu_setothericon", "rc_tabvolume_mnu_title", "rc_tabvolume_mnu_tlbcolor",
    "rc_tabvolume_moveuseditems", "rc_tabvolume_multiline", "rc_tabvolume_origvol",
    "rc_tabvolume_parallel_sticky", "rc_tabvolume_removeallicons_confirm", "rc_tabvolume_selbibles",
    "rc_tabvolume_tabsinsinglerow", "rc_tabvolume_useicons", "rc_tabvolume_vertical_popup",
    "rc_topicID_not_exist", "rc_verse_ref_text", "rc_verselists_user_description", "rc_version",
    "rc_vl_default_prefix", "rc_vl_list", "rc_vl_mnu_bottom", "rc_vl_mnu_change_bible",
    "rc_vl_mnu_change_bible_all", "rc_vl_mnu_delete", "rc_vl_mnu_down", "rc_vl_mnu_move", "rc_vl_mnu_offset",
    "rc_vl_mnu_offset_minus", "rc_vl_mnu_offset_plus", "rc_vl_mnu_passage", "rc_vl_mnu_sort",
    "rc_vl_mnu_sort_asc", "rc_vl_mnu_sort_desc", "rc_vl_mnu_top", "rc_vl_mnu_up", "rc_vl_mnu_view",
    "rc_vl_mnu_vlactions", "rc_vl_shift_click", "rc_wctx_always_floating", "rc_wctx_always_floating_hint",
    "rc_wctx_cancel", "rc_wctx_cancel_hint", "rc_wctx_caption_color", "rc_wctx_cc_no", "rc_wctx_cc_scg4",
    "rc_wctx_cc_sch1", "rc_wctx_cc_sch2", "rc_wctx_cc_sch3", "rc_wctx_cc_screenlimits", "rc_wctx_dock_bottom",
    "rc_wctx_dock_left", "rc_wctx_dock_middle", "rc_wctx_dock_right", "rc_wctx_dock_top", "rc_wctx_dockto",
    "rc_wctx_floating", "rc_wctx_floating_hint", "rc_wctx_localmaximize", "rc_wctx_localminimize",
    "rc_wctx_maximize", "rc_wctx_minimize", "rc_wctx_minmax", "rc_wctx_options", "rc_wctx_recent",
    "rc_wctx_recent_hint", "rc_welcome_info", "rc_welcome_preview", "rc_word", "rc_word_nf",
    "rc_wordstudy_abbrev", "rc_wordstudy_description", "rc_wordstudy_replace_topic", "rc_wordstudy_rightclick",
    "rc_wordstudy_rightclick_hint", "rc_wordstudy_title", "rc_xref_cannot_stop_using", "rc_xref_confirm_clear",
    "rc_xref_confirm_copy", "rc_xref_confirm_delete", "rc_xref_confirm_delete2", "rc_xref_create_err",
    "rc_xref_invalid_file", "rc_xref_stop_using_confirm", "rc_xref_user_description", "rc_xrefs_files",
    "rc_xrefs_list_bmodssets", "rc_xrefs_list_usersets", "rc_xrefs_op_failed",
    "rc_config_autosave_failed", "rc_storage_readonly", "rc_storage_full", "rc_storage_busy",
    "rc_storage_ioerror", "rc_storage_cantopen", "rc_storage_layout_failed", "rc_storage_highlight_failed",
    "rc_storage_bookmark_failed", "rc_exception_stopped", "rc_notice_close",
    "rc_spell_custom_unreadable", "rc_spell_custom_save_failed", "rc_spell_custom_not_utf16",
};

}  // namespace

// ---------------------------------------------------------------------------

TEST(EnglishLng, DecoderFollowsTheLiteralRules)
{
    // The expected text of the failing cases is empty because Decode discards partial output:
    // "'a'#" has read an "a" before it meets the bad code.
    struct Case {
        const char* in;
        Decoded::Status status;
        const char* out;
    } const cases[] = {
        {"'It''s'#13'done'", Decoded::Ok, "It's\rdone"},
        {"#13#10", Decoded::Ok, "\r\n"},
        {"''''", Decoded::Ok, "'"},
        {"'a'#65'b'", Decoded::Ok, "aAb"},
        {"plain text's fine", Decoded::Ok, "plain text's fine"},
        {"x", Decoded::Ok, ""},  // fewer than two characters
        {"'abc'x", Decoded::Malformed, ""},
        {"'open", Decoded::Malformed, ""},
        {"#300", Decoded::BadCode, ""},
        {"'a'#", Decoded::BadCode, ""},
    };
    for (const auto& c : cases) {
        const Decoded d = Decode(S(c.in));
        EXPECT_EQ(d.status, c.status) << c.in;
        EXPECT_EQ(d.text, S(c.out)) << c.in;
    }
}

// Pins the head of the file: the first section's name and place, its fixed values, and how far
// down the keys read early may stand. The ASSERTs come first because first() must not be called on
// an empty list.
TEST(EnglishLng, MainSectionComesFirst)
{
    const LngFile& f = English();
    ASSERT_TRUE(f.utf8Ok);
    ASSERT_FALSE(f.sections.isEmpty());
    EXPECT_EQ(f.sections.first().name, S("_main_"));
    EXPECT_EQ(f.sections.first().headerLine, 0);

    struct Case {
        const char* key;
        const char* value;
    } const cases[] = {
        {"name", "English (EN)"},
        {"langid", "1033"},
        {"version", "1"},
    };
    // The values are compared raw, without Decode, so quotes or blanks around them in the file
    // would fail here.
    for (const auto& c : cases)
        EXPECT_EQ(f.value(S("_main_"), S(c.key)), S(c.value)) << c.key;
    EXPECT_FALSE(f.value(S("_main_"), S("credits")).trimmed().isEmpty());

    // Read by the start-up from the head of the file: "langid" within the
    // first 10 lines, "font" (when given) within the first 20.
    auto lineOf = [&](const char* key) {
        // Matched against one line at a time, so "^" is the line's start. Requiring "=" right
        // after the key and its blanks keeps "font" from matching a longer key that merely begins
        // the same way.
        const QRegularExpression re(QStringLiteral("^\\s*%1\\s*=").arg(S(key)));
        for (int i = 0; i < f.lines.size(); ++i)
            if (re.match(f.lines[i]).hasMatch())
                return i;
        return -1;
    };
    const int langid = lineOf("langid");
    // lineOf gives -1 for a key it does not find, and -1 would pass the upper limit; this check
    // makes "langid" mandatory.
    EXPECT_GE(langid, 0);
    EXPECT_LT(langid, 10);
    const int font = lineOf("font");
    // No lower limit here: -1 for an absent "font" passes, because the key is optional.
    EXPECT_LT(font, 20);
}

// Checks both name lists key by key, and through the entry count that "Books" holds nothing else.
// Adding or dropping a key there needs the count changed as well.
TEST(EnglishLng, BookNames)
{
    // The fixed size makes the compiler refuse a 67th name. A name left out would leave a null
    // pointer at the end and shift the ones after it, so the comparisons below would show it.
    static const char* const longNames[66] = {
        "Genesis", "Exodus", "Leviticus", "Numbers", "Deuteronomy", "Joshua", "Judges", "Ruth", "1 Samuel",
        "2 Samuel", "1 Kings", "2 Kings", "1 Chronicles", "2 Chronicles", "Ezra", "Nehemiah", "Esther", "Job",
        "Psalms", "Proverbs", "Ecclesiastes", "Song of Solomon", "Isaiah", "Jeremiah", "Lamentations", "Ezekiel",
        "Daniel", "Hosea", "Joel", "Amos", "Obadiah", "Jonah", "Micah", "Nahum", "Habakkuk", "Zephaniah", "Haggai",
        "Zechariah", "Malachi", "Matthew", "Mark", "Luke", "John", "Acts", "Romans", "1 Corinthians",
        "2 Corinthians", "Galatians", "Ephesians", "Philippians", "Colossians", "1 Thessalonians",
        "2 Thessalonians", "1 Timothy", "2 Timothy", "Titus", "Philemon", "Hebrews", "James", "1 Peter", "2 Peter",
        "1 John", "2 John", "3 John", "Jude", "Revelation"};
    static const char* const shortNames[66] = {
        "Gen", "Exod", "Lev", "Num", "Deut", "Josh", "Judg", "Ruth", "1Sam", "2Sam", "1Kgs", "2Kgs", "1Chr",
        "2Chr", "Ezra", "Neh", "Esth", "Job", "Ps", "Prov", "Eccl", "Song", "Isa", "Jer", "Lam", "Ezek", "Dan",
        "Hos", "Joel", "Amos", "Obad", "Jonah", "Mic", "Nah", "Hab", "Zeph", "Hag", "Zech", "Mal", "Matt", "Mark",
        "Luke", "John", "Acts", "Rom", "1Cor", "2Cor", "Gal", "Eph", "Phil", "Col", "1Thess", "2Thess", "1Tim",
        "2Tim", "Titus", "Phlm", "Heb", "Jas", "1Pet", "2Pet", "1John", "2John", "3John", "Jude", "Rev"};
    const LngFile& f = English();
    const Section* books = f.find(S("Books"));
    ASSERT_NE(books, nullptr);
    EXPECT_EQ(books->entries.size(), 1 + 66 + 66);  // no key for alias 2
    // A one-character value must be quoted, or it reads as empty.
    EXPECT_EQ(f.value(S("Books"), S("rc_bk_def_alias")), S("'1'"));
    // Keys count books from 1 and the arrays from 0: rc_bk_alias1_19 is compared with
    // longNames[18], "Psalms". The file's value is taken undecoded, so the names must be written
    // there without quotes.
    for (int b = 1; b <= 66; ++b) {
        EXPECT_EQ(f.value(S("Books"), QStringLiteral("rc_bk_alias1_%1").arg(b)), S(longNames[b - 1])) << b;
        EXPECT_EQ(f.value(S("Books"), QStringLiteral("rc_bk_alias3_%1").arg(b)), S(shortNames[b - 1])) << b;
    }
}

// The patterns are plain lines, so the test works on body, where their order is kept. It pins
// chosen lines by index, then checks the form of every line, then the two groups that follow a
// rule. Inserting a pattern moves the later indexes and with them the limits 70, 120 + b and 187
// used below.
TEST(EnglishLng, SearchPatternsInFiveGroups)
{
    const Section* sp = English().find(S("Search.Patterns"));
    ASSERT_NE(sp, nullptr);
    ASSERT_FALSE(sp->comments.isEmpty());
    EXPECT_TRUE(sp->comments.first().contains(S("<search_patter>|<book_number>[|1]"))) << sp->comments.first().toStdString();
    const QStringList& p = sp->body;
    // Stops the test on a different count, because the indexes below reach 217. The five groups
    // add up to it: 70 + 17 + 34 + 66 + 31 = 218.
    ASSERT_EQ(p.size(), 218);

    // Groups: book names 0..69, Roman numbers 70..86, ordinals 87..120,
    // book numbers 121..186, exclusions 187..217.
    struct Case {
        int index;
        const char* line;
    } const cases[] = {
        {0, "Genesis|1"},          {6, "J#udges|7"},          {8, "1.Samuel1|9"},       {12, "1.C#hronicles1|13"},
        {21, "Song of Solomon|22"}, {22, "Canticles|22"},      {23, "Isaiah|23|1"},      {24, "isa.iah|23"},
        {44, "John|43"},           {45, "Jn|43"},             {54, "1.Thessallonnians1|52"}, {59, "P#hilemon|57"},
        {66, "3.John3|64"},        {68, "Revelation|66"},     {69, "Apocalypse|66"},
        {70, "I.S0amuelI|9"},      {86, "III.JohnIII|64"},
        {87, "First Samuel|9"},    {88, "Second Samuel|10"},  {89, "1.st Samuel|9"},    {90, "2.nd Samuel|10"},
        {115, "First John|62"},    {120, "3.rd John|64"},
        {121, "01|1"},             {186, "66|66"},
        {187, "-cos|0"},           {217, "-era|0"},
    };
    // The table holds the first and last line of each group, so a line added or lost in one group
    // shows up at that group's edge, besides some lines from the middle.
    for (const auto& c : cases)
        EXPECT_EQ(p[c.index], S(c.line)) << c.index;

    // Every line: pattern, book number (0 only for exclusions), optional "1".
    for (int i = 0; i < p.size(); ++i) {
        // "Isaiah|23|1" splits into three parts and "isa.iah|23" into two. The count is asserted
        // because parts[1] is read next.
        const QStringList parts = p[i].split(QLatin1Char('|'));
        ASSERT_TRUE(parts.size() == 2 || parts.size() == 3) << p[i].toStdString();
        bool ok = false;
        const int book = parts[1].toInt(&ok);
        ASSERT_TRUE(ok) << p[i].toStdString();
        // Comparing two truth values tests both directions: patterns from index 187 on must have
        // book 0, and earlier ones must not. The next check ties the leading "-" to the same
        // range.
        EXPECT_EQ(book == 0, i >= 187) << p[i].toStdString();
        EXPECT_EQ(parts[0].startsWith(QLatin1Char('-')), i >= 187) << p[i].toStdString();
        EXPECT_TRUE(book >= 0 && book <= 66) << p[i].toStdString();
        if (parts.size() == 3) {
            EXPECT_EQ(parts[2], S("1")) << p[i].toStdString();
        }
    }
    // The name group walks the books in order and names each one.
    QSet<int> named;
    int prev = 0;
    for (int i = 0; i < 70; ++i) {
        const int book = p[i].section(QLatin1Char('|'), 1, 1).toInt();
        // Equal numbers are allowed, as one book may have several patterns: Song of Solomon and
        // Canticles both name 22. Only a step back fails.
        EXPECT_GE(book, prev) << p[i].toStdString();
        prev = book;
        named.insert(book);
    }
    // Sixty-six different numbers within 1 to 66, the limits checked in the loop above, leave no
    // book out.
    EXPECT_EQ(named.size(), 66);
    // Two digits with a leading zero, then the plain number: b = 1 must be at index 121 with
    // "01|1", and b = 66 at index 186 with "66|66".
    for (int b = 1; b <= 66; ++b)
        EXPECT_EQ(p[120 + b], QStringLiteral("%1|%2").arg(b, 2, 10, QLatin1Char('0')).arg(b));
    EXPECT_EQ(QSet<QString>(p.begin(), p.end()).size(), p.size()) << "a pattern line repeats";
}

// Names and keys are lowered before they are compared, so two that differ only in case count as
// duplicates, although find() and value() tell them apart.
TEST(EnglishLng, NoDuplicateKeysOrSections)
{
    const LngFile& f = English();
    QSet<QString> names;
    for (const Section& s : f.sections) {
        EXPECT_FALSE(names.contains(s.name.toLower())) << s.name.toStdString();
        names.insert(s.name.toLower());
    }
    // These three must consist of key=value lines throughout. Sections such as Search.Patterns and
    // Notice hold free lines, so only their names are checked above.
    for (const char* name : {"_main_", "Messages", "Books"}) {
        const Section* s = f.find(S(name));
        ASSERT_NE(s, nullptr) << name;
        // Parse puts a key=value line in both lists, so a difference means a line without "=" or
        // with nothing before it.
        EXPECT_EQ(s->entries.size(), s->body.size()) << name << ": a line without '='";
        QSet<QString> keys;
        for (const Entry& e : s->entries) {
            EXPECT_FALSE(keys.contains(e.key.toLower())) << name << ": " << e.key.toStdString();
            keys.insert(e.key.toLower());
        }
    }
}

// Holds every message to the rules of Decode and to a fixed set of format specifiers, so a slip in
// one text is reported under its key. The checks inside the loop are EXPECTs, so one bad value
// does not hide the others.
TEST(EnglishLng, MessageValuesAreWellFormedLiterals)
{
    const Section* m = English().find(S("Messages"));
    ASSERT_NE(m, nullptr);
    // Format specifiers the program fills in; "%25" is an escaped percent
    // inside a link address.
    static const QRegularExpression fmt(QStringLiteral("%(%|s|d|\\.2f|25)"));
    for (const Entry& e : m->entries) {
        const std::string key = e.key.toStdString();
        const QString raw = e.value;
        EXPECT_EQ(raw, raw.trimmed()) << key << ": blanks around a value are lost, quote them";
        const Decoded d = Decode(raw.trimmed());
        EXPECT_EQ(d.status, Decoded::Ok) << key;
        // Status alone is not enough: both a bare x and an empty pair of quotes decode as Ok with
        // no text.
        EXPECT_FALSE(d.text.isEmpty()) << key;
        if (!raw.startsWith(QLatin1Char('\'')) && !raw.startsWith(QLatin1Char('#'))) {
            // Plain text must read the same under a stricter reading too.
            EXPECT_GE(raw.size(), 2) << key;
            // A text with an apostrophe has to be stored quoted and doubled, like 'It''s'; bare,
            // it decodes but fails in this branch.
            EXPECT_FALSE(raw.contains(QLatin1Char('\''))) << key;
            EXPECT_FALSE(raw.contains(QLatin1Char('#'))) << key;
        }
        QString rest = d.text;
        // Takes out each known specifier and looks for a percent sign left behind. "Loading
        // layout: %d%%" loses "%d" and "%%" and passes; "50% done" would keep its sign and fail.
        rest.remove(fmt);
        if (e.key != S("rc_bible_view_par_compp")) {  // the value is a lone "%"
            EXPECT_FALSE(rest.contains(QLatin1Char('%'))) << key << ": " << d.text.toStdString();
        }
    }
}

// Compares full texts, line breaks included, through two separate readers: Parse and Decode above,
// and the program's _rcw. A fault in one reader thus cannot hide behind the other.
TEST(EnglishLng, SelectedTexts)
{
    struct Case {
        const char* key;
        const char* text;
    } const cases[] = {
        {"rc_app_message_title", "Quorvel"},
        {"rc_manuallysaveconfig_saved", "Configuration file (config.ini) updated."},
        {"rc_manuallysaveconfig_error", "Failed to update the configuration file (config.ini): "},
        {"rc_rva_use_language", "English"},
        {"digits", "0123456789"},
        {"chapter.verse.separator", ":"},
        {"rc_All_modules", "All modules"},
        {"rc_Maps_and_Graphics", "Maps and Graphics"},
        {"rc_bible_view_par_compp", "%"},
        {"rc_bible_view_par_compbase", "Base is "},
        {"rc_booksearch_options_sep", ","},
        {"rc_bibleview_opts_pgBibleHeadings_caption", "Paragraphs\r\nHeadings"},
        {"rc_instmod_askrestart", "\r\rWould you like to restart Quorvel now?"},
        {"rc_autoupdate_msg11a", "The following titles have been added or updated:\r\n%s\r\nClick to see more info"},
        {"rc_searchview_title", "Bible Search view [%d]"},
        {"rc_lyt_loading", "Loading layout: %d%%"},
        {"rc_bookview_deletemod_failed",
         "Failed to delete the module's associated file:\r\n    %s\r\n\r\n"
         "This may happen if the file is open by another application,\r\n"
         "or you are running another instance of Quorvel.\r\n\r\n"
         "You will need to delete this file manually, or else the module will be\r\n"
         "available again the next time you start Quorvel."},
    };
    const LngFile& f = English();
    for (const auto& c : cases) {
        EXPECT_EQ(Decode(f.value(S("Messages"), S(c.key)).trimmed()).text, S(c.text)) << c.key;
        // The program's own lookup reads the same text.
        EXPECT_EQ(_rcw(S(c.key)), S(c.text)) << c.key;
    }
}

// The sequence counts and not only the number: a text that swapped its "%s" and "%d" would have
// the right total and still fail. A changed wording may move words freely as long as the
// specifiers keep their order.
TEST(EnglishLng, FormatPlaceholdersInOrder)
{
    struct Case {
        const char* key;
        const char* specs;
    } const cases[] = {
        {"rc_instmod_targetexists", "%s%s%s"},
        {"rc_memory_usage", "%.2f%d%.2f%d%.2f%d"},
        {"rc_searchview_bookhint", "%d%s%d%s%d%%"},
        {"rc_biblesearch_search_stats_locked", "%s%d%d%d"},
        {"rc_bookview_setorigmodid_confirm", "%s%s"},
        {"rc_new_mod_details", "%s%s%s"},
        {"rc_booksearch_found", "%d%s"},
        {"rc_msg_add_first_verses", "%d%d%d"},
        {"rc_bookview_createsidx_err", "%s%d"},
        {"rc_xref_confirm_copy", "%s%s"},
        {"rc_rdp_props_verses_msg", "%d%d%d"},
        {"rc_html_searchview_dctnotfound", "%s%s%s%s"},
        {"rc_spell_loading", "%d%d%s"},
    };
    // "%%" is a specifier of its own here, so the pair is consumed whole: "%%d" yields "%%" and
    // not "%d". It also shows in the expected strings, as at the end of "%d%s%d%s%d%%".
    static const QRegularExpression fmt(QStringLiteral("%(%|s|d|\\.2f)"));
    const LngFile& f = English();
    for (const auto& c : cases) {
        const QString text = Decode(f.value(S("Messages"), S(c.key)).trimmed()).text;
        QString found;
        for (auto it = fmt.globalMatch(text); it.hasNext();)
            found += it.next().captured(0);
        EXPECT_EQ(found, S(c.specs)) << c.key;
    }
}

// Works in one direction: each listed key must be in the file with a text, but a key in the file
// that is not listed passes. A key newly looked up by the program is covered only once it is added
// to kMessageKeys.
TEST(EnglishLng, EveryMessageKeyIsPresent)
{
    const Section* m = English().find(S("Messages"));
    ASSERT_NE(m, nullptr);
    // Built for quick lookup of the listed keys. The match is case-sensitive, and a repeated key
    // would keep its last value, while LngFile::value() gives the first; NoDuplicateKeysOrSections
    // rules repeats out.
    QHash<QString, QString> values;
    for (const Entry& e : m->entries)
        values.insert(e.key, e.value);
    for (const char* key : kMessageKeys) {
        ASSERT_TRUE(values.contains(S(key))) << key;
        EXPECT_FALSE(Decode(values.value(S(key)).trimmed()).text.isEmpty()) << key;
    }
    // Guards the list itself against losing an entry. Whoever adds or removes a key changes this
    // number too.
    EXPECT_EQ(int(std::size(kMessageKeys)), 750);
    // Keys the program deliberately finds nowhere: the hint falls back to the
    // lookup's "...", and a built-in set without text shows its name.
    for (const char* key : {"rc_strong_to_lemma_hint", "rc_Study_sets"}) {
        // The absence is part of the contract: giving one of these keys an entry in the file fails
        // here, before the lookup is even tried.
        EXPECT_FALSE(values.contains(S(key))) << key;
        EXPECT_EQ(_rcw(S(key)), S("...")) << key;
    }
}

// The two kinds of long text are read as whole documents, not as key=value lines. They are put
// together again from body, which holds trimmed lines without the blank ones; that is enough for
// the start, end and counts checked here.
TEST(EnglishLng, NoticeAndWelcomeTexts)
{
    const LngFile& f = English();
    // The donation notice: an RTF document that holds more than 40 lines,
    // or the program shows its built-in notice instead.
    const Section* notice = f.find(S("Notice"));
    ASSERT_NE(notice, nullptr);
    const QString rtf = notice->body.join(QLatin1Char(' '));
    EXPECT_TRUE(rtf.startsWith(S("{\\rtf1")));
    EXPECT_GT(rtf.count(S("\\par")), 40);
    // An RTF group opens and closes with a brace, so unequal numbers point to a document cut short
    // or a group broken in editing.
    EXPECT_EQ(rtf.count(QLatin1Char('{')), rtf.count(QLatin1Char('}')));

    // The welcome descriptions: HTML read whole up to the first empty line,
    // formatted with the tab caption for the one "%s".
    for (const char* name : {"welcome-begginner-description", "welcome-basic-description",
                             "welcome-default-description", "welcome-qV6-description"}) {
        const Section* s = f.find(S(name));
        ASSERT_NE(s, nullptr) << name;
        // Blank lines are gone from this string, so it looks complete even when the file has one
        // in the middle of the page; the last check of the loop covers that case.
        const QString html = s->body.join(QLatin1Char('\n'));
        EXPECT_TRUE(html.startsWith(S("<html>"))) << name;
        EXPECT_TRUE(html.endsWith(S("</html>"))) << name;
        EXPECT_EQ(html.count(S("%s")), 1) << name;
        // Together with the count above, this leaves the "%" of "%s" as the only one: a style such
        // as width="100%" would make it 2.
        EXPECT_EQ(html.count(QLatin1Char('%')), 1) << name;
        // Read by the program's own function instead of Parse. The closing tags and the CRLF after
        // them are at the end of its result only if no empty line cuts the section off earlier.
        const QString whole = _rcw_section(S(name));
        EXPECT_TRUE(whole.endsWith(S("</body></html>\r\n"))) << name << ": the section is cut short";
    }
}
