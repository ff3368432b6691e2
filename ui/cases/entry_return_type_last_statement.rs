//@ features: rt-multi-thread
// The generated runtime call stands at the first and last tree of the
// body's last statement, however the body ends, so each mismatch is
// reported at that statement.
#[quarn::main]
async fn ends_with_a_semicolon() -> u8 {
    let x = 1;
    x;
}

#[quarn::main]
async fn ends_with_an_empty_statement() -> u8 {
    let _ = 1;;
}

#[quarn::main]
async fn after_inner_attributes() -> u8 {
    #![allow(unused_variables)]
    let y = 2;
    "text"
}

#[quarn::main]
async fn one_statement_of_several_trees() -> u8 {
    if true { 1u64 } else { 2u64 }
}

fn main() {}
