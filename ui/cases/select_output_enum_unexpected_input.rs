// The output-enum helper wants a group first: a bare identifier is refused,
// even with a group after it.
mod empty {
    quarn::select_priv_declare_output_enum!();
}

mod ident_first {
    quarn::select_priv_declare_output_enum!(branches (_ _));
}

fn main() {}
