// Each malformed branch gives one error that quotes the branch and says
// what a branch looks like, however many good branches surround it.

async fn no_fat_arrow() -> u8 {
    quarn::select! {
        v = std::future::ready(1u8) => v,
        v = std::future::ready(2u8) v,
    }
}

async fn no_equals() -> u8 {
    quarn::select! {
        v std::future::ready(1u8) => v,
    }
}

async fn thin_arrow() -> u8 {
    quarn::select! {
        x = std::future::ready(1u8) -> x,
        else => 0,
    }
}

async fn unknown_leading_word() -> u8 {
    quarn::select! {
        biased;
        v = std::future::ready(1u8) => v,
    }
}

async fn condition_without_if() -> u8 {
    quarn::select! {
        v = std::future::ready(1u8), true => v,
    }
}

async fn else_without_fat_arrow() -> u8 {
    quarn::select! {
        v = std::future::ready(1u8) => v,
        else 0
    }
}

async fn branch_after_else() -> u8 {
    quarn::select! {
        else => 0,
        v = std::future::ready(1u8) => v,
    }
}

async fn doubled_comma() -> u8 {
    quarn::select! {
        v = std::future::ready(1u8) => v,,
    }
}

// A keyword that cannot start a pattern stops the pattern parser itself,
// which reports it at the keyword.
async fn let_before_pattern() -> u8 {
    quarn::select! {
        let v = std::future::ready(1u8) => v,
    }
}

fn main() {
    let _ = (no_fat_arrow(), no_equals(), thin_arrow(), unknown_leading_word());
    let _ = (condition_without_if(), else_without_fat_arrow(), branch_after_else());
    let _ = (doubled_comma(), let_before_pattern());
}
