//! The test attribute written the usual way for a Rust macro crate: the item
//! parsed into a full syntax tree, the arguments into meta items, the
//! expansion quoted. Its only use is the cost of its clean build, next to
//! quarn-macros' own: it builds what such a crate builds (syn with `full`,
//! quote, proc-macro2), and its expansion has the same shape as ours.

use proc_macro2::{Span, TokenStream};
use quote::{quote, quote_spanned};
use syn::spanned::Spanned;
use syn::{parse_macro_input, AttributeArgs, ItemFn, Lit, Meta, NestedMeta, ReturnType};

#[proc_macro_attribute]
pub fn test(args: proc_macro::TokenStream, item: proc_macro::TokenStream) -> proc_macro::TokenStream {
    let args = parse_macro_input!(args as AttributeArgs);
    let item = parse_macro_input!(item as ItemFn);
    expand(args, item).unwrap_or_else(syn::Error::into_compile_error).into()
}

fn expand(args: AttributeArgs, mut item: ItemFn) -> syn::Result<TokenStream> {
    let mut builder = quote!(new_current_thread());
    let mut worker_threads = None;
    for arg in args {
        let NestedMeta::Meta(Meta::NameValue(pair)) = &arg else {
            return Err(syn::Error::new_spanned(arg, "expected `name = value`"));
        };
        let name = pair.path.get_ident().map(ToString::to_string).unwrap_or_default();
        match (name.as_str(), &pair.lit) {
            ("flavor", Lit::Str(flavor)) => match flavor.value().as_str() {
                "current_thread" => builder = quote!(new_current_thread()),
                "multi_thread" => builder = quote!(new_multi_thread()),
                _ => return Err(syn::Error::new_spanned(flavor, "unknown flavor")),
            },
            ("worker_threads", Lit::Int(count)) => worker_threads = Some(count.base10_parse::<usize>()?),
            _ => return Err(syn::Error::new_spanned(&pair.path, "unknown attribute argument")),
        }
    }
    if item.sig.asyncness.take().is_none() {
        return Err(syn::Error::new_spanned(item.sig.fn_token, "the `async` keyword is missing"));
    }
    let worker_threads = worker_threads.map(|count| quote!(.worker_threads(#count)));
    let output = match &item.sig.output {
        ReturnType::Default => quote!(()),
        ReturnType::Type(_, ty) => quote!(#ty),
    };
    // The runtime calls carry the spans of the body's last statement, so
    // that type errors in the result point at the user's code.
    let last = item.block.stmts.last().map_or_else(Span::call_site, Spanned::span);
    let body = &item.block;
    let block = quote_spanned! {last=>
        #[allow(clippy::expect_used, clippy::diverging_sub_expression)]
        {
            return quarn::runtime::Builder::#builder #worker_threads
                .enable_all()
                .build()
                .expect("Failed building the Runtime")
                .block_on(body);
        }
    };
    let (attrs, vis, sig) = (&item.attrs, &item.vis, &item.sig);
    Ok(quote! {
        #[::core::prelude::v1::test]
        #(#attrs)*
        #vis #sig {
            let body = async #body;
            quarn::pin!(body);
            let body: ::std::pin::Pin<&mut dyn ::std::future::Future<Output = #output>> = body;
            #block
        }
    })
}
