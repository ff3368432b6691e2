/* The C interface between the proc-macro bridge and the core.
 *
 * Token streams cross as flat arrays of records in pre-order: a group record
 * is followed by the records of its contents (`count` of them, nested groups
 * included), unless its contents are left with the host (see below).
 * Identifier and literal text lives in one byte buffer beside the records.
 * Spans are indices into a table the bridge keeps for the length of one
 * call; index 0 is the call site.
 *
 * Nothing crosses this interface by exception or abort: every failure of
 * the core comes back as an abandon message.
 */
#ifndef QUARN_MACROS_ABI_H_
#define QUARN_MACROS_ABI_H_

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  QUARN_TOKEN_GROUP = 0,
  QUARN_TOKEN_IDENT = 1,
  QUARN_TOKEN_PUNCT = 2,
  QUARN_TOKEN_LITERAL = 3
};

enum {
  QUARN_DELIMITER_PARENTHESIS = 0,
  QUARN_DELIMITER_BRACE = 1,
  QUARN_DELIMITER_BRACKET = 2,
  QUARN_DELIMITER_NONE = 3
};

/* Bits of QuarnToken.flags. */
enum {
  QUARN_FLAG_JOINT = 1, /* punctuation glued to the next punctuation */
  QUARN_FLAG_RAW = 2,   /* identifier written r#name */
  QUARN_FLAG_LAZY = 4,  /* group whose contents stay with the host (input) */
  QUARN_FLAG_OPAQUE = 8 /* identifier or literal whose text stays with the
                         * host: no text, a handle. In input only in the
                         * answer to a shape fetch; in output it marks the
                         * host's own token passed back */
};

typedef struct QuarnToken {
  uint8_t kind;      /* QUARN_TOKEN_* */
  uint8_t delimiter; /* groups: QUARN_DELIMITER_* */
  uint8_t flags;     /* QUARN_FLAG_* */
  uint8_t reserved;
  uint32_t span;     /* span of the token; of the whole group for groups */
  /* identifier, literal: offset of the text in the text buffer
   * punctuation: the character
   * group: number of records of its contents that follow */
  uint32_t a;
  /* identifier, literal: length of the text
   * group: span of the opening delimiter */
  uint32_t b;
  /* group: span of the closing delimiter */
  uint32_t c;
  /* group, literal, opaque identifier: the host's handle of the original
   * token, 0 for tokens the core made. In output, a token with a handle is
   * the host's original, carrying the record's span: no contents follow a
   * group, and the text of a literal or identifier is empty. */
  uint32_t handle;
} QuarnToken;

typedef struct QuarnStreamView {
  const QuarnToken* tokens;
  size_t count;
  const char* text;
  size_t text_len;
} QuarnStreamView;

/* How many leading trees a group outline holds. */
enum { QUARN_OUTLINE_LEAD = 3 };

/* A few of a group's top-level trees, for a caller that needs only where
 * they stand, not the trees themselves. Of each record only the kind, the
 * span, a punctuation's character (`a`) and a group's delimiter are read:
 * no text, handle or contents, so such a record cannot be passed back. */
typedef struct QuarnGroupOutline {
  uint32_t tree_count; /* the group's top-level trees */
  uint32_t lead_count; /* the records in `lead`: QUARN_OUTLINE_LEAD at most */
  QuarnToken lead[QUARN_OUTLINE_LEAD]; /* the first trees */
  QuarnToken last;                     /* the last tree, if there is one */
  /* The last tree that directly follows a top-level punctuation `mark`
   * (see outline_group), and its position among the top-level trees;
   * tree_count when no tree follows one. */
  uint32_t after_mark_position;
  QuarnToken after_mark;
} QuarnGroupOutline;

typedef struct QuarnHost {
  void* context;
  /* Fills *out with the contents of the lazy group `handle`. The view must
   * stay valid until quarn_expand returns. Returns 0 on success. May be
   * null when no input group is lazy. */
  int (*fetch_group)(void* context, uint32_t handle, QuarnStreamView* out);
  /* As fetch_group, for a caller that looks only at the shape of the
   * group's top level (kinds, punctuation, delimiters, spans): identifiers
   * and literals may come as QUARN_FLAG_OPAQUE records, which spares the
   * host spelling them out. May be null: fetch_group serves instead. */
  int (*fetch_group_shape)(void* context, uint32_t handle,
                           QuarnStreamView* out);
  /* Fills *out with the outline of the lazy group `handle`'s top level,
   * `mark` being a punctuation character. Returns 0 on success. May be
   * null: the outline is then read from fetch_group_shape's answer. */
  int (*outline_group)(void* context, uint32_t handle, uint32_t mark,
                       QuarnGroupOutline* out);
} QuarnHost;

/* The answer of one expansion: a token stream or an abandon message. */
typedef struct QuarnOutput QuarnOutput;

/* Runs macro `macro_index` of the table (0 main, 1 main_rt, 2 test,
 * 3 test_rt, 4 main_fail, 5 test_fail, 6 select_priv_declare_output_enum,
 * 7 select_priv_clean_pattern). Attribute macros take `args` and `item`;
 * function-like macros take their input as `args` and ignore `item`.
 * The records and text of `args` and `item`, as those of every view a fetch
 * hands over, must stay valid until quarn_expand returns: the core reads
 * text where it lies instead of copying it. Never returns null. */
QuarnOutput* quarn_expand(uint32_t macro_index, const QuarnStreamView* args,
                          const QuarnStreamView* item, const QuarnHost* host);

/* The abandon message (UTF-8, `*len` bytes), or null when the expansion
 * produced tokens. */
const char* quarn_output_abandon_message(const QuarnOutput* output,
                                         size_t* len);

/* The produced tokens; valid until quarn_output_free. */
QuarnStreamView quarn_output_tokens(const QuarnOutput* output);

void quarn_output_free(QuarnOutput* output);

#ifdef __cplusplus
}
#endif

#endif /* QUARN_MACROS_ABI_H_ */
