//! The cheapest attribute macro there is: the item goes back as it came,
//! without a single token being looked at. Its cost in `cargo check` is what
//! the compiler charges for calling any attribute macro at all.

use proc_macro::TokenStream;

#[proc_macro_attribute]
pub fn identity(_arguments: TokenStream, item: TokenStream) -> TokenStream {
    item
}
