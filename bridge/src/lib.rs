//! The procedural macros of the `quarn` runtime. The macros themselves live
//! in a C++ core; this crate only carries token streams across to it and
//! back.
//!
//! A stream crosses as flat records, one per token tree (see the core's
//! `src/macros/abi.h`). Spans cross as indices into a table kept here for the
//! length of one call, index 0 being the call site. A group crosses as a
//! handle whose contents are read from the compiler only if the core asks
//! for them, and when the core looks only at the shape of a group's top
//! level, its identifiers and literals cross as handles without their text.
//! A token that comes back with its handle is the compiler's own, cloned,
//! so nothing the core passes through is rebuilt.

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};
use std::cell::RefCell;
use std::fmt::Write as _;
use std::os::raw::{c_char, c_int, c_void};
use std::panic::{catch_unwind, AssertUnwindSafe};

/// Runs the core for the `main` attribute of a runtime with its
/// multi-thread scheduler.
#[proc_macro_attribute]
pub fn main(args: TokenStream, item: TokenStream) -> TokenStream {
    expand(Macro::Main, args, item)
}

/// The `main` attribute of a runtime with only its single-thread scheduler.
#[proc_macro_attribute]
pub fn main_rt(args: TokenStream, item: TokenStream) -> TokenStream {
    expand(Macro::MainRt, args, item)
}

/// The `test` attribute of a runtime with its multi-thread scheduler.
#[proc_macro_attribute]
pub fn test(args: TokenStream, item: TokenStream) -> TokenStream {
    expand(Macro::Test, args, item)
}

/// The `test` attribute of a runtime with only its single-thread scheduler.
#[proc_macro_attribute]
pub fn test_rt(args: TokenStream, item: TokenStream) -> TokenStream {
    expand(Macro::TestRt, args, item)
}

/// Stands in for `main` when the runtime is built without a scheduler.
#[proc_macro_attribute]
pub fn main_fail(args: TokenStream, item: TokenStream) -> TokenStream {
    expand(Macro::MainFail, args, item)
}

/// Stands in for `test` when the runtime is built without a scheduler.
#[proc_macro_attribute]
pub fn test_fail(args: TokenStream, item: TokenStream) -> TokenStream {
    expand(Macro::TestFail, args, item)
}

/// Implementation detail of `select!`; not part of the public interface.
#[doc(hidden)]
#[proc_macro]
pub fn select_priv_declare_output_enum(input: TokenStream) -> TokenStream {
    expand(Macro::SelectPrivDeclareOutputEnum, input, TokenStream::new())
}

/// Implementation detail of `select!`; not part of the public interface.
#[doc(hidden)]
#[proc_macro]
pub fn select_priv_clean_pattern(input: TokenStream) -> TokenStream {
    expand(Macro::SelectPrivCleanPattern, input, TokenStream::new())
}

/// The core's macro table, by index.
#[derive(Clone, Copy)]
#[repr(u32)]
enum Macro {
    Main = 0,
    MainRt = 1,
    Test = 2,
    TestRt = 3,
    MainFail = 4,
    TestFail = 5,
    SelectPrivDeclareOutputEnum = 6,
    SelectPrivCleanPattern = 7,
}

// ---- The C interface, declared exactly as src/macros/abi.h does. ----

const TOKEN_GROUP: u8 = 0;
const TOKEN_IDENT: u8 = 1;
const TOKEN_PUNCT: u8 = 2;
const TOKEN_LITERAL: u8 = 3;

const FLAG_JOINT: u8 = 1;
const FLAG_RAW: u8 = 2;
const FLAG_LAZY: u8 = 4;
const FLAG_OPAQUE: u8 = 8;

#[repr(C)]
#[derive(Clone, Copy, Default)]
struct QuarnToken {
    kind: u8,
    delimiter: u8,
    flags: u8,
    reserved: u8,
    span: u32,
    a: u32,
    b: u32,
    c: u32,
    handle: u32,
}

#[repr(C)]
struct QuarnStreamView {
    tokens: *const QuarnToken,
    count: usize,
    text: *const c_char,
    text_len: usize,
}

type FetchGroup = unsafe extern "C" fn(*mut c_void, u32, *mut QuarnStreamView) -> c_int;

#[repr(C)]
struct QuarnHost {
    context: *mut c_void,
    fetch_group: Option<FetchGroup>,
    fetch_group_shape: Option<FetchGroup>,
}

#[repr(C)]
struct QuarnOutput {
    _opaque: [u8; 0],
}

extern "C" {
    fn quarn_expand(
        macro_index: u32,
        args: *const QuarnStreamView,
        item: *const QuarnStreamView,
        host: *const QuarnHost,
    ) -> *mut QuarnOutput;
    fn quarn_output_abandon_message(output: *const QuarnOutput, len: *mut usize) -> *const c_char;
    fn quarn_output_tokens(output: *const QuarnOutput) -> QuarnStreamView;
    fn quarn_output_free(output: *mut QuarnOutput);
}

// The core checks the same layout on its side.
const _: () = {
    use std::mem::{offset_of, size_of};
    assert!(size_of::<QuarnToken>() == 24);
    assert!(offset_of!(QuarnToken, kind) == 0);
    assert!(offset_of!(QuarnToken, delimiter) == 1);
    assert!(offset_of!(QuarnToken, flags) == 2);
    assert!(offset_of!(QuarnToken, reserved) == 3);
    assert!(offset_of!(QuarnToken, span) == 4);
    assert!(offset_of!(QuarnToken, a) == 8);
    assert!(offset_of!(QuarnToken, b) == 12);
    assert!(offset_of!(QuarnToken, c) == 16);
    assert!(offset_of!(QuarnToken, handle) == 20);
    let word = size_of::<usize>();
    assert!(size_of::<QuarnStreamView>() == 4 * word);
    assert!(offset_of!(QuarnStreamView, count) == word);
    assert!(offset_of!(QuarnStreamView, text) == 2 * word);
    assert!(offset_of!(QuarnStreamView, text_len) == 3 * word);
    assert!(size_of::<QuarnHost>() == 3 * word);
    assert!(offset_of!(QuarnHost, fetch_group) == word);
    assert!(offset_of!(QuarnHost, fetch_group_shape) == 2 * word);
};

// ---- One call: the tables behind spans and handles. ----

/// Records and text of one stream level, kept alive until the call ends.
#[derive(Default)]
struct Flat {
    tokens: Vec<QuarnToken>,
    text: String,
}

impl Flat {
    fn view(&self) -> QuarnStreamView {
        QuarnStreamView {
            tokens: self.tokens.as_ptr(),
            count: self.tokens.len(),
            text: self.text.as_ptr().cast(),
            text_len: self.text.len(),
        }
    }
}

/// What the indices and handles of one call refer to. Handles are
/// 1-based positions in `groups`, `literals` and `idents`; 0 means "made by
/// the core". Each token keeps the index of the span it was sent with.
#[derive(Default)]
struct Tables {
    spans: Vec<Span>,
    groups: Vec<(Group, u32)>,
    literals: Vec<(Literal, u32)>,
    /// Identifiers sent without their text.
    idents: Vec<(Ident, u32)>,
    /// Group contents handed to the core on request.
    fetched: Vec<Flat>,
}

impl Tables {
    fn new() -> Tables {
        Tables { spans: vec![Span::call_site()], ..Tables::default() }
    }

    fn add_span(&mut self, span: Span) -> u32 {
        let index = self.spans.len();
        if index > u32::MAX as usize {
            too_many_tokens();
        }
        self.spans.push(span);
        index as u32
    }

    /// Lays out the top-level trees of `stream`; each group goes as a
    /// handle whose contents stay here until the core fetches them. With
    /// `shape_only`, identifiers and literals go as handles without text.
    fn flatten(&mut self, stream: TokenStream, shape_only: bool) -> Flat {
        let trees = stream.into_iter();
        // Records, and spans (up to three a tree), reserved at once: this
        // crate is usually built unoptimised, where every growth costs.
        let count = trees.size_hint().0;
        let mut flat = Flat { tokens: Vec::with_capacity(count), text: String::new() };
        self.spans.reserve(count);
        for tree in trees {
            let mut record = QuarnToken::default();
            match tree {
                TokenTree::Group(group) => {
                    record.kind = TOKEN_GROUP;
                    record.delimiter = match group.delimiter() {
                        Delimiter::Parenthesis => 0,
                        Delimiter::Brace => 1,
                        Delimiter::Bracket => 2,
                        Delimiter::None => 3,
                    };
                    record.flags = FLAG_LAZY;
                    record.span = self.add_span(group.span());
                    record.b = self.add_span(group.span_open());
                    record.c = self.add_span(group.span_close());
                    self.groups.push((group, record.span));
                    record.handle = index_u32(self.groups.len());
                }
                TokenTree::Ident(ident) if shape_only => {
                    record.kind = TOKEN_IDENT;
                    record.flags = FLAG_OPAQUE;
                    record.span = self.add_span(ident.span());
                    self.idents.push((ident, record.span));
                    record.handle = index_u32(self.idents.len());
                }
                TokenTree::Literal(literal) if shape_only => {
                    record.kind = TOKEN_LITERAL;
                    record.flags = FLAG_OPAQUE;
                    record.span = self.add_span(literal.span());
                    self.literals.push((literal, record.span));
                    record.handle = index_u32(self.literals.len());
                }
                TokenTree::Ident(ident) => {
                    record.kind = TOKEN_IDENT;
                    record.span = self.add_span(ident.span());
                    // Written straight into the buffer; a raw identifier's
                    // `r#` is dropped there for the flag.
                    let start = flat.text.len();
                    (record.a, record.b) = push_display(&mut flat.text, &ident);
                    let bytes = flat.text.as_bytes();
                    if bytes.len() > start + 1 && bytes[start] == b'r' && bytes[start + 1] == b'#' {
                        flat.text.replace_range(start..start + 2, "");
                        record.flags = FLAG_RAW;
                        record.b -= 2;
                    }
                }
                TokenTree::Punct(punct) => {
                    record.kind = TOKEN_PUNCT;
                    record.span = self.add_span(punct.span());
                    record.a = punct.as_char() as u32;
                    if punct.spacing() == Spacing::Joint {
                        record.flags = FLAG_JOINT;
                    }
                }
                TokenTree::Literal(literal) => {
                    record.kind = TOKEN_LITERAL;
                    record.span = self.add_span(literal.span());
                    (record.a, record.b) = push_display(&mut flat.text, &literal);
                    self.literals.push((literal, record.span));
                    record.handle = index_u32(self.literals.len());
                }
            }
            flat.tokens.push(record);
        }
        flat
    }

    fn span(&self, index: u32, at: usize) -> Span {
        match self.spans.get(index as usize) {
            Some(span) => *span,
            None => malformed(at, "span index out of range"),
        }
    }

    /// Rebuilds the core's answer. Nested groups are built bottom-up on an
    /// explicit stack, so deep nesting costs no native stack.
    fn rebuild(&self, tokens: &[QuarnToken], text: &[u8]) -> TokenStream {
        struct Frame {
            delimiter: Delimiter,
            span: Span,
            end: usize,
            trees: Vec<TokenTree>,
        }
        // The level being filled is kept out of the stack of its parents:
        // most records only add to it.
        let mut level = Frame {
            delimiter: Delimiter::None,
            span: Span::call_site(),
            end: tokens.len(),
            // The records bound the top level. Nested levels grow as they
            // fill: reserving each one's bound would cost the answer's size
            // times its depth.
            trees: Vec::with_capacity(tokens.len()),
        };
        let mut parents: Vec<Frame> = Vec::new();
        let mut index = 0;
        loop {
            while index == level.end {
                let Some(parent) = parents.pop() else {
                    return level.trees.into_iter().collect();
                };
                let done = std::mem::replace(&mut level, parent);
                let mut group = Group::new(done.delimiter, done.trees.into_iter().collect());
                group.set_span(done.span);
                level.trees.push(TokenTree::Group(group));
            }
            let record = &tokens[index];
            let span = self.span(record.span, index);
            let end = level.end;
            index += 1;
            let tree = match record.kind {
                TOKEN_GROUP if record.handle != 0 => {
                    if record.a != 0 {
                        malformed(index - 1, "a group passed back by handle has contents");
                    }
                    let (mut group, moved) = original(&self.groups, record, index - 1, "group");
                    // Its delimiters were sent at the two spans after its own;
                    // the core answers other ones when it set the group's span.
                    let delimiters_moved =
                        record.b != record.span.wrapping_add(1) || record.c != record.span.wrapping_add(2);
                    if moved || delimiters_moved {
                        group.set_span(span);
                    }
                    TokenTree::Group(group)
                }
                TOKEN_GROUP => {
                    let delimiter = match record.delimiter {
                        0 => Delimiter::Parenthesis,
                        1 => Delimiter::Brace,
                        2 => Delimiter::Bracket,
                        3 => Delimiter::None,
                        _ => malformed(index - 1, "unknown delimiter"),
                    };
                    let contents = record.a as usize;
                    if contents > end - index {
                        malformed(index - 1, "group contents overrun its parent");
                    }
                    let group =
                        Frame { delimiter, span, end: index + contents, trees: Vec::new() };
                    parents.push(std::mem::replace(&mut level, group));
                    continue;
                }
                TOKEN_IDENT if record.handle != 0 => {
                    let (mut ident, moved) = original(&self.idents, record, index - 1, "identifier");
                    if moved {
                        ident.set_span(span);
                    }
                    TokenTree::Ident(ident)
                }
                TOKEN_IDENT => {
                    let name = record_text(text, record, index - 1);
                    let ident = if record.flags & FLAG_RAW != 0 {
                        Ident::new_raw(name, span)
                    } else {
                        Ident::new(name, span)
                    };
                    TokenTree::Ident(ident)
                }
                TOKEN_PUNCT => {
                    let ch = match char::from_u32(record.a) {
                        Some(ch) if is_punct_char(record.a) => ch,
                        _ => malformed(index - 1, "not a punctuation character"),
                    };
                    let spacing =
                        if record.flags & FLAG_JOINT != 0 { Spacing::Joint } else { Spacing::Alone };
                    let mut punct = Punct::new(ch, spacing);
                    punct.set_span(span);
                    TokenTree::Punct(punct)
                }
                TOKEN_LITERAL if record.handle != 0 => {
                    let (mut literal, moved) = original(&self.literals, record, index - 1, "literal");
                    if moved {
                        literal.set_span(span);
                    }
                    TokenTree::Literal(literal)
                }
                TOKEN_LITERAL => {
                    let source = record_text(text, record, index - 1);
                    let mut literal: Literal = source.parse().unwrap_or_else(|_| {
                        panic!("quarn-macros: the core produced an invalid literal `{source}`")
                    });
                    literal.set_span(span);
                    TokenTree::Literal(literal)
                }
                _ => malformed(index - 1, "unknown token kind"),
            };
            level.trees.push(tree);
        }
    }
}

/// The compiler's own token that `record` passes back by handle, and
/// whether the core gave it another span than the one it was sent with.
fn original<T: Clone>(table: &[(T, u32)], record: &QuarnToken, at: usize, what: &str) -> (T, bool) {
    match table.get((record.handle as usize).wrapping_sub(1)) {
        Some((token, sent_span)) => (token.clone(), record.span != *sent_span),
        None => malformed(at, &format!("{what} handle out of range")),
    }
}

fn index_u32(index: usize) -> u32 {
    if index > u32::MAX as usize {
        too_many_tokens();
    }
    index as u32
}

fn too_many_tokens() -> ! {
    panic!("quarn-macros: too many tokens for one call")
}

/// Appends `token` as written and returns its offset and length.
fn push_display(text: &mut String, token: &dyn std::fmt::Display) -> (u32, u32) {
    let offset = text.len();
    // Writing to a String does not fail.
    let _ = write!(text, "{token}");
    let end = index_u32(text.len());
    (offset as u32, end - offset as u32)
}

/// The characters the compiler accepts as punctuation.
fn is_punct_char(ch: u32) -> bool {
    matches!(
        char::from_u32(ch),
        Some(
            '=' | '<' | '>' | '!' | '~' | '+' | '-' | '*' | '/' | '%' | '^' | '&' | '|' | '@'
                | '.' | ',' | ';' | ':' | '#' | '$' | '?' | '\''
        )
    )
}

fn record_text<'t>(text: &'t [u8], record: &QuarnToken, at: usize) -> &'t str {
    let (start, len) = (record.a as usize, record.b as usize);
    if len > text.len() || start > text.len() - len {
        malformed(at, "text out of range");
    }
    let end = start + len;
    match std::str::from_utf8(&text[start..end]) {
        Ok(text) => text,
        Err(_) => malformed(at, "text is not UTF-8"),
    }
}

fn malformed(at: usize, what: &str) -> ! {
    panic!("quarn-macros: malformed expansion from the core: record {at}: {what}")
}

/// # Safety
/// `context` is the `RefCell<Tables>` of the running call, and `out` is
/// writable; both come from `expand` through the core.
unsafe extern "C" fn fetch_group(context: *mut c_void, handle: u32, out: *mut QuarnStreamView) -> c_int {
    fetch(context, handle, out, false)
}

/// # Safety
/// As for `fetch_group`.
unsafe extern "C" fn fetch_group_shape(
    context: *mut c_void,
    handle: u32,
    out: *mut QuarnStreamView,
) -> c_int {
    fetch(context, handle, out, true)
}

/// # Safety
/// As for `fetch_group`.
unsafe fn fetch(context: *mut c_void, handle: u32, out: *mut QuarnStreamView, shape_only: bool) -> c_int {
    // A panic must not unwind into C++; the core abandons the call instead.
    let fetched = catch_unwind(AssertUnwindSafe(|| {
        let tables = &*(context as *const RefCell<Tables>);
        let mut tables = tables.try_borrow_mut().ok()?;
        let stream = tables.groups.get((handle as usize).checked_sub(1)?)?.0.stream();
        let flat = tables.flatten(stream, shape_only);
        let view = flat.view();
        tables.fetched.push(flat);
        Some(view)
    }));
    match fetched {
        Ok(Some(view)) => {
            *out = view;
            0
        }
        _ => 1,
    }
}

/// Frees the core's answer however `expand` leaves.
struct Output(*mut QuarnOutput);

impl Drop for Output {
    fn drop(&mut self) {
        // SAFETY: the pointer came from quarn_expand and is freed once.
        unsafe { quarn_output_free(self.0) }
    }
}

fn expand(which: Macro, args: TokenStream, item: TokenStream) -> TokenStream {
    let tables = RefCell::new(Tables::new());
    let (args, item) = {
        let mut tables = tables.borrow_mut();
        (tables.flatten(args, false), tables.flatten(item, false))
    };
    let host = QuarnHost {
        context: &tables as *const RefCell<Tables> as *mut c_void,
        fetch_group: Some(fetch_group),
        fetch_group_shape: Some(fetch_group_shape),
    };
    // SAFETY: the views point into `args`, `item` and `tables`, which
    // outlive the call; the core never returns null.
    let output = Output(unsafe { quarn_expand(which as u32, &args.view(), &item.view(), &host) });
    let mut message_len = 0usize;
    // SAFETY: the message, if any, lives as long as `output`.
    let message = unsafe { quarn_output_abandon_message(output.0, &mut message_len) };
    if !message.is_null() {
        // SAFETY: the core hands out `message_len` bytes at `message`.
        let bytes = unsafe { std::slice::from_raw_parts(message.cast::<u8>(), message_len) };
        let message = String::from_utf8_lossy(bytes).into_owned();
        drop(output);
        panic!("{}", message);
    }
    // SAFETY: the records and text live as long as `output`.
    let view = unsafe { quarn_output_tokens(output.0) };
    let tokens = unsafe { raw_slice(view.tokens, view.count) };
    let text = unsafe { raw_slice(view.text.cast::<u8>(), view.text_len) };
    let tables = tables.borrow();
    tables.rebuild(tokens, text)
}

/// # Safety
/// Unless `len` is 0, `ptr` points at `len` valid elements.
unsafe fn raw_slice<'a, T>(ptr: *const T, len: usize) -> &'a [T] {
    if len == 0 || ptr.is_null() {
        &[]
    } else {
        std::slice::from_raw_parts(ptr, len)
    }
}
