/* The C interface from C: results, errors, argument checks and ownership of the buffers.
 * Prints "c_api: N passed, N failed" and exits non-zero on any failure. */
#include <plenq/plenq.h>
#include <plenq/version.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Both counters are changed only by check(); main prints them and takes the exit status from the
   second. */
static int passed = 0;
static int failed = 0;

/* A failed check is counted and the run goes on. For that reason most tests join the status and
   the look at the result with &&, so that a null result of a failed call is not read. */
static void check(int ok, const char* what) {
    if (ok) {
        ++passed;
    } else {
        ++failed;
        fprintf(stderr, "FAILED: %s\n", what);
    }
}

/* The status is expected twice, as the return value of the call and as error.number. */
struct html_case {
    const char* rtf;
    int encoding;
    const char* options;
    int status;
    const char* html; /* NULL when the call fails */
};

/* The rows cover plain text, bold, both encodings, the option strings and two refusals. 32768 is
   one more than a signed 16-bit number can hold and gives status 6; encoding 2 is none of the
   accepted values and gives status 5. */
static const struct html_case html_cases[] = {
    {"", PLENQ_WINDOWS_1252, NULL, 0, ""},
    {"{\\rtf1 \\b bold\\b0  text}", PLENQ_WINDOWS_1252, NULL, 0, "<b>bold</b> text"},
    /* Windows-1252 byte E9 and the UTF-8 of the same character give the same HTML. */
    {"Caf\xe9 \x80", PLENQ_WINDOWS_1252, "", 0, "Caf\xc3\xa9 \xe2\x82\xac"},
    {"Caf\xc3\xa9 \xe2\x82\xac", PLENQ_UTF8, "", 0, "Caf\xc3\xa9 \xe2\x82\xac"},
    {"a\\par b", PLENQ_WINDOWS_1252, "+CR", 0, "a<br>\r\nb"},
    {"a & b", PLENQ_WINDOWS_1252, "-ESC", 0, "a & b"},
    {"x", PLENQ_WINDOWS_1252, "+F=32768", 6, NULL},
    {"x", 2, NULL, 5, NULL},
};

static void test_html(void) {
    size_t i;
    for (i = 0; i < sizeof html_cases / sizeof html_cases[0]; ++i) {
        const struct html_case* c = &html_cases[i];
        /* Pointer, size and error start with values no call would return, so the checks prove that
           the call itself wrote them. The free at the end of the loop also depends on this: a
           failed call must have replaced the 1 by null. */
        char* html = (char*)1;
        size_t size = 99;
        plenq_error error = {-1, NULL};
        int status = plenq_rtf_to_html(c->rtf, strlen(c->rtf), c->encoding, c->options, &html,
                                       &size, &error);
        char what[200];
        snprintf(what, sizeof what, "html case %u", (unsigned)i);
        check(status == c->status && error.number == c->status, what);
        /* The message is never null, and it is empty exactly when the status is 0. */
        check(error.message != NULL && (status == 0) == (error.message[0] == '\0'), what);
        if (c->html == NULL) {
            check(html == NULL && size == 0, what);
        } else {
            /* Comparing the size with strlen shows that the terminating NUL is present but not
               counted. */
            check(html != NULL && size == strlen(c->html) && strcmp(html, c->html) == 0, what);
        }
        plenq_free(html);
    }
}

/* Only the start of the result is compared, which lets the standalone row check the doctype
   without spelling out the whole page. */
struct html5_case {
    const char* rtf;
    int encoding;
    int flags;
    int status;
    const char* prefix; /* of the result; NULL when the call fails */
};

/* The last two rows are refused with status 5: the flag value 8 is not a known bit, and 3 is not a
   known encoding. */
static const struct html5_case html5_cases[] = {
    {"{\\rtf1 \\b a\\b0  & b}", PLENQ_WINDOWS_1252, 0, 0, "<p><strong>a</strong> &amp; b</p>\n"},
    {"{\\rtf1 Caf\xc3\xa9}", PLENQ_UTF8, PLENQ_HTML5_NO_IMAGES, 0, "<p>Caf\xc3\xa9</p>\n"},
    {"{\\rtf1 x}", PLENQ_WINDOWS_1252, PLENQ_HTML5_STANDALONE, 0, "<!DOCTYPE html>\n"},
    {"{\\rtf1 x}", PLENQ_WINDOWS_1252, 8, 5, NULL},
    {"{\\rtf1 x}", 3, 0, 5, NULL},
};

static void test_html5(void) {
    size_t i;
    for (i = 0; i < sizeof html5_cases / sizeof html5_cases[0]; ++i) {
        const struct html5_case* c = &html5_cases[i];
        char* html = (char*)1;
        size_t size = 99;
        plenq_error error = {-1, NULL};
        int status =
            plenq_rtf_to_html5(c->rtf, strlen(c->rtf), c->encoding, c->flags, &html, &size, &error);
        char what[200];
        snprintf(what, sizeof what, "html5 case %u", (unsigned)i);
        check(status == c->status && error.number == c->status, what);
        if (c->prefix == NULL) {
            check(html == NULL && size == 0, what);
        } else {
            /* Equal size and strlen also show that the result has no NUL inside it. */
            check(html != NULL && size == strlen(html) &&
                      strncmp(html, c->prefix, strlen(c->prefix)) == 0,
                  what);
        }
        plenq_free(html);
    }
}

static void test_errors_and_arguments(void) {
    char* out = NULL;
    plenq_error error;
    /* The size pointer is NULL here while the error is given, so the optional arguments are tried
       one at a time as well as together. */
    check(plenq_rtf_to_html("x", 1, PLENQ_WINDOWS_1252, "+F=99999", &out, NULL, &error) == 6,
          "overflow status");
    check(strcmp(error.message, "Overflow") == 0, "overflow message");
    /* No document but a size, no result pointer: refused, nothing written. */
    check(plenq_rtf_to_html(NULL, 3, PLENQ_WINDOWS_1252, NULL, &out, NULL, &error) == 5,
          "null document");
    check(strcmp(error.message, "Invalid procedure call or argument") == 0, "argument message");
    /* With no result, size or error to write to, the return value alone carries the refusal. */
    check(plenq_rtf_to_text("x", 1, PLENQ_WINDOWS_1252, NULL, NULL, NULL) == 5, "no result");
    /* The error and the size are optional. */
    check(plenq_rtf_to_html(NULL, 0, PLENQ_UTF8, NULL, &out, NULL, NULL) == 0 && out != NULL &&
              out[0] == '\0',
          "empty without size and error");
    /* The empty result is a real buffer holding one NUL, so it has to be released like any other. */
    plenq_free(out);
    plenq_free(NULL);
}

/* The check character of "12" follows from the symbol values: START B counts 104, "1" is 17 at
   place 1 and "2" is 18 at place 2. 104 + 17 + 36 = 157, which leaves 54 modulo 103, and 54 + 32 =
   86 is "V". The expected string is split into two literals because a hex escape would otherwise
   take the digits "12" as its own. */
static void test_text_and_code128(void) {
    char* out = NULL;
    size_t size = 0;
    /* One of the two spaces after \ansi ends the control word; the other is text, yet the expected
       result starts with "Caf", so leading space is dropped, as is the one after "second". The
       escape \'e9 becomes two bytes of UTF-8 and \par becomes CR LF. */
    const char* rtf = "{\\rtf1\\ansi  Caf\\'e9\\par second }";
    check(plenq_rtf_to_text(rtf, strlen(rtf), PLENQ_WINDOWS_1252, &out, &size, NULL) == 0 &&
              strcmp(out, "Caf\xc3\xa9\r\nsecond") == 0 && size == strlen(out),
          "plain text");
    plenq_free(out);
    /* START B, "1", "2", check 86, STOP: codes 204 and 206 are U+00CC and U+00CE. */
    check(plenq_code128("12", 2, &out, &size, NULL) == 0 && strcmp(out,
                                                                   "\xc3\x8c"
                                                                   "12V\xc3\x8e") == 0,
          "code 128");
    plenq_free(out);
    /* A character that cannot be encoded is not an error: the status is 0 and the result is empty,
       but still a buffer to release. */
    check(plenq_code128("\xc3\xa9", 2, &out, &size, NULL) == 0 && size == 0, "code 128 invalid");
    plenq_free(out);
}

/* The bytes of a file in a buffer of malloc, or NULL. */
static char* read_file(const char* path, long* length) {
    /* Binary mode keeps Windows from translating line ends, which would make the bytes read differ
       from the length measured. */
    FILE* f = fopen(path, "rb");
    char* data;
    if (f == NULL) {
        return NULL;
    }
    fseek(f, 0, SEEK_END);
    *length = ftell(f);
    fseek(f, 0, SEEK_SET);
    /* The spare byte is not set, so the data is not NUL-terminated and has to be passed on with
       its length. */
    data = malloc((size_t)*length + 1);
    /* A short read counts as failure, so a caller gets the whole file or NULL. */
    if (data != NULL && fread(data, 1, (size_t)*length, f) != (size_t)*length) {
        free(data);
        data = NULL;
    }
    fclose(f);
    return data;
}

/* Compresses a small document, takes it back, then damages the stream and tries strict and lenient
   reading. The steps share their variables, so their order matters: the damaged stream serves the
   three later decompress calls. */
static void test_mail(void) {
    const char* rtf = "{\\rtf1\\ansi\\fromtext Hello\\par}";
    char* stream = NULL;
    char* back = NULL;
    char* content = NULL;
    size_t size = 0;
    size_t back_size = 0;
    int kind = -1;
    plenq_message* message = (plenq_message*)1;
    plenq_error error;
    /* Bytes 8 to 11 hold the mark "LZFu" and the CRC starts at byte 12, inside a 16-byte header; a
       stream with content must therefore be longer than 16. */
    check(plenq_compress_rtf(rtf, strlen(rtf), &stream, &size, NULL) == 0 && size > 16 &&
              memcmp(stream + 8, "LZFu", 4) == 0,
          "compress");
    check(plenq_decompress_rtf(stream, size, 0, &back, &back_size, NULL) == 0 &&
              back_size == strlen(rtf) && strcmp(back, rtf) == 0,
          "decompress");
    plenq_free(back);
    /* A wrong CRC is named, and taken with PLENQ_LENIENT. */
    stream[12] ^= 1;
    check(plenq_decompress_rtf(stream, size, 0, &back, &back_size, &error) == 5 && back == NULL &&
              strstr(error.message, "compressed RTF: CRC is") != NULL,
          "decompress error");
    /* The error record still holds the CRC text of the call before, so the empty message shows
       that success clears it. */
    check(plenq_decompress_rtf(stream, size, PLENQ_LENIENT, &back, NULL, &error) == 0 &&
              strcmp(back, rtf) == 0 && error.message[0] == '\0',
          "decompress lenient");
    plenq_free(back);
    check(plenq_decompress_rtf(stream, size, 4, &back, NULL, NULL) == 5, "unknown flag");
    plenq_free(stream);
    check(plenq_deencapsulate(rtf, strlen(rtf), &kind, &content, &size, NULL) == 0 &&
              kind == PLENQ_ENCAPSULATES_TEXT && strcmp(content, "Hello\r\n") == 0,
          "deencapsulate");
    plenq_free(content);
    /* Ordinary RTF is no failure here: the status is 0, the kind says nothing was found, and the
       content is an empty buffer. */
    check(plenq_deencapsulate("{\\rtf1 x}", 9, &kind, &content, &size, NULL) == 0 &&
              kind == PLENQ_ENCAPSULATES_NOTHING && content[0] == '\0' && size == 0,
          "deencapsulate nothing");
    plenq_free(content);
    /* RTF text does not start with the compound-file signature, so CompoundFile refuses it, and
       the prefix "compound file:" reaches the C caller unchanged. */
    check(plenq_read_msg(rtf, strlen(rtf), 0, &message, &error) == 5 && message == NULL &&
              strstr(error.message, "compound file:") != NULL,
          "read_msg error");
    plenq_free_message(NULL);
}

/* An Outlook message of the mail corpus: a body encapsulating HTML, one attached message. */
static void test_message(const char* path) {
    long length = 0;
    char* data = read_file(path, &length);
    plenq_message* message = NULL;
    if (data == NULL) {
        return; /* the corpus is not there */
    }
    /* The attached message is asked for with PLENQ_EMBEDDED. The status comes first in the chain,
       so message is read only after success. */
    check(plenq_read_msg(data, (size_t)length, PLENQ_EMBEDDED, &message, NULL) == 0 &&
              message->kind == PLENQ_BODY_ENCAPSULATED_HTML && strstr(message->html, "<html") &&
              message->rtf_size > 0 && message->embedded_count == 1 &&
              message->embedded[0].subject[0] != '\0',
          "read_msg");
    plenq_free_message(message);
    /* This buffer came from malloc in read_file, not from the library, so it goes to free rather
       than plenq_free. */
    free(data);
}

static void test_sample(const char* path) {
    long length = 0;
    char* data = read_file(path, &length);
    char* html = NULL;
    size_t size = 0;
    /* Unlike the mail file in test_message, a sample that cannot be read is a failure, not a
       reason to skip. */
    check(data != NULL, "sample read");
    if (data == NULL) {
        return;
    }
    check(plenq_rtf_to_html(data, (size_t)length, PLENQ_WINDOWS_1252, "+CR", &html, &size, NULL) ==
                  0 &&
              strstr(html, "Quarterly note") != NULL,
          "sample converted");
    plenq_free(html);
    free(data);
}

/* The first argument names the RTF sample and the second the Outlook message, so the message can
   be tested only when a sample is given too. */
int main(int argc, char** argv) {
    test_html();
    test_html5();
    test_errors_and_arguments();
    test_text_and_code128();
    /* Compares the version in the header this test was compiled with to the one built into the
       library. */
    check(strcmp(plenq_version(), PLENQ_VERSION_STRING) == 0, "version");
    test_mail();
    if (argc > 1) {
        test_sample(argv[1]);
    }
    if (argc > 2) {
        test_message(argv[2]);
    }
    printf("c_api: %d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
