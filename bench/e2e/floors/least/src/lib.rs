//! The least that the test attribute's expansion asks of `proc_macro`,
//! written straight against it: the item's top level is read, the body's
//! top level is read for the spans of its last statement (nothing inside
//! its nested groups), the generated tokens are built one by one with their
//! spans, and the body goes back as the compiler's own group. It handles
//! only what the benchmark's functions are (`async fn name() { ... }`,
//! no arguments to the attribute, no inner attributes, no return type), so
//! that its cost is a floor for a complete implementation.

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};

#[proc_macro_attribute]
pub fn test(_arguments: TokenStream, item: TokenStream) -> TokenStream {
    let mut signature = Vec::new();
    let mut body = None;
    for tree in item {
        match tree {
            TokenTree::Group(group) if group.delimiter() == Delimiter::Brace => body = Some(group),
            TokenTree::Ident(ident) if ident.to_string() == "async" => {}
            tree => signature.push(tree),
        }
    }
    let body = body.expect("a function body");
    let (start, end) = last_statement_spans(&body);
    let call = Span::call_site();

    let mut out = Vec::with_capacity(16);
    out.push(punct('#', Spacing::Alone, call));
    out.push(group(Delimiter::Bracket, path(&["core", "prelude", "v1", "test"], true, call), call));
    out.extend(signature);

    let mut inner: Vec<TokenTree> = Vec::with_capacity(64);
    inner.extend([ident("let", call), ident("body", call), punct('=', Spacing::Alone, call), ident("async", call)]);
    inner.push(TokenTree::Group(body.clone()));
    inner.push(punct(';', Spacing::Alone, call));
    inner.push(ident("quarn", start));
    inner.extend(path(&["pin"], true, call));
    inner.push(punct('!', Spacing::Alone, call));
    inner.push(group(Delimiter::Parenthesis, vec![ident("body", call)], call));
    inner.push(punct(';', Spacing::Alone, call));
    inner.extend([ident("let", call), ident("body", call), punct(':', Spacing::Alone, call)]);
    inner.extend(path(&["std", "pin", "Pin"], true, call));
    inner.extend([punct('<', Spacing::Alone, call), punct('&', Spacing::Alone, call), ident("mut", call), ident("dyn", call)]);
    inner.extend(path(&["std", "future", "Future"], true, call));
    inner.extend([punct('<', Spacing::Alone, call), ident("Output", call), punct('=', Spacing::Alone, call)]);
    inner.push(group(Delimiter::Parenthesis, Vec::new(), call));
    inner.extend([punct('>', Spacing::Joint, call), punct('>', Spacing::Alone, call), punct('=', Spacing::Alone, call)]);
    inner.extend([ident("body", call), punct(';', Spacing::Alone, call)]);

    inner.push(punct('#', Spacing::Alone, end));
    let lints = vec![
        ident("clippy", end), punct(':', Spacing::Joint, end), punct(':', Spacing::Alone, end),
        ident("expect_used", end), punct(',', Spacing::Alone, end),
        ident("clippy", end), punct(':', Spacing::Joint, end), punct(':', Spacing::Alone, end),
        ident("diverging_sub_expression", end),
    ];
    inner.push(group(Delimiter::Bracket, vec![ident("allow", end), group(Delimiter::Parenthesis, lints, end)], end));
    let mut block = Vec::with_capacity(32);
    block.push(ident("return", end));
    block.push(ident("quarn", start));
    block.extend(path(&["runtime", "Builder", "new_current_thread"], true, start));
    block.push(group(Delimiter::Parenthesis, Vec::new(), start));
    for name in ["enable_all", "build"] {
        block.extend([punct('.', Spacing::Alone, end), ident(name, end), group(Delimiter::Parenthesis, Vec::new(), end)]);
    }
    let mut message = Literal::string("Failed building the Runtime");
    message.set_span(end);
    block.extend([punct('.', Spacing::Alone, end), ident("expect", end)]);
    block.push(group(Delimiter::Parenthesis, vec![TokenTree::Literal(message)], end));
    block.extend([punct('.', Spacing::Alone, end), ident("block_on", end)]);
    block.push(group(Delimiter::Parenthesis, vec![ident("body", call)], end));
    block.push(punct(';', Spacing::Alone, end));
    inner.push(group(Delimiter::Brace, block, end));

    let mut new_body = Group::new(Delimiter::Brace, inner.into_iter().collect());
    new_body.set_span(body.span());
    out.push(TokenTree::Group(new_body));
    out.into_iter().collect()
}

/// The spans of the first and last top-level trees after the last `;`
/// that does not end the body.
fn last_statement_spans(body: &Group) -> (Span, Span) {
    let mut start = None;
    let mut end = None;
    let mut after_semicolon = true;
    for tree in body.stream() {
        let span = tree.span();
        if after_semicolon {
            start = Some(span);
        }
        after_semicolon = matches!(&tree, TokenTree::Punct(p) if p.as_char() == ';');
        end = Some(span);
    }
    let call = Span::call_site();
    let start = start.unwrap_or(call);
    (start, end.unwrap_or(start))
}

/// `::a::b` (with `leading`) or `a::b` is the caller's business: this
/// writes `::` before every segment.
fn path(segments: &[&str], _leading: bool, span: Span) -> Vec<TokenTree> {
    let mut trees = Vec::with_capacity(segments.len() * 3);
    for segment in segments {
        trees.push(punct(':', Spacing::Joint, span));
        trees.push(punct(':', Spacing::Alone, span));
        trees.push(ident(segment, span));
    }
    trees
}

fn ident(name: &str, span: Span) -> TokenTree {
    TokenTree::Ident(Ident::new(name, span))
}

fn punct(ch: char, spacing: Spacing, span: Span) -> TokenTree {
    let mut punct = Punct::new(ch, spacing);
    punct.set_span(span);
    TokenTree::Punct(punct)
}

fn group(delimiter: Delimiter, trees: Vec<TokenTree>, span: Span) -> TokenTree {
    let mut group = Group::new(delimiter, trees.into_iter().collect());
    group.set_span(span);
    TokenTree::Group(group)
}
