//! An attribute macro that visits every token tree of its item through
//! `proc_macro` and builds a new one in its place: the cost of a macro that
//! reads everything, without any parsing on top.

use proc_macro::{Group, Ident, Literal, Punct, TokenStream, TokenTree};

#[proc_macro_attribute]
pub fn deep_copy(_arguments: TokenStream, item: TokenStream) -> TokenStream {
    copy_stream(item)
}

/// Rebuilds `stream` tree by tree. Groups are copied with an explicit stack
/// of half-built levels rather than by recursion, so deep nesting costs no
/// stack.
fn copy_stream(stream: TokenStream) -> TokenStream {
    struct Level {
        source: proc_macro::token_stream::IntoIter,
        copied: Vec<TokenTree>,
        group: Option<Group>,
    }
    let mut levels = vec![Level { source: stream.into_iter(), copied: Vec::new(), group: None }];
    loop {
        let level = levels.last_mut().expect("the outermost level is never popped here");
        match level.source.next() {
            Some(TokenTree::Group(group)) => levels.push(Level {
                source: group.stream().into_iter(),
                copied: Vec::new(),
                group: Some(group),
            }),
            Some(tree) => level.copied.push(copy_leaf(tree)),
            None => {
                let done = levels.pop().expect("a level is open");
                let contents: TokenStream = done.copied.into_iter().collect();
                match (done.group, levels.last_mut()) {
                    (Some(original), Some(parent)) => {
                        let mut group = Group::new(original.delimiter(), contents);
                        group.set_span(original.span());
                        parent.copied.push(TokenTree::Group(group));
                    }
                    _ => return contents,
                }
            }
        }
    }
}

fn copy_leaf(tree: TokenTree) -> TokenTree {
    match tree {
        TokenTree::Ident(ident) => {
            let text = ident.to_string();
            TokenTree::Ident(match text.strip_prefix("r#") {
                Some(raw) => Ident::new_raw(raw, ident.span()),
                None => Ident::new(&text, ident.span()),
            })
        }
        TokenTree::Punct(punct) => {
            let mut copy = Punct::new(punct.as_char(), punct.spacing());
            copy.set_span(punct.span());
            TokenTree::Punct(copy)
        }
        TokenTree::Literal(literal) => {
            let mut copy = literal.to_string().parse::<Literal>().unwrap_or_else(|_| literal.clone());
            copy.set_span(literal.span());
            TokenTree::Literal(copy)
        }
        group @ TokenTree::Group(_) => group,
    }
}
