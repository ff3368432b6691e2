//! Raw identifiers cross the bridge both ways: in the signature, which the
//! core reads, and in the body, which it hands back untouched.

#[quarn::test]
async fn r#loop() -> Result<(), Box<dyn std::error::Error>> {
    let r#type: u32 = r#async(2).await;
    assert_eq!(r#type, 3);
    Ok(())
}

async fn r#async(r#in: u32) -> u32 {
    r#in + 1
}

#[quarn::test(flavor = "multi_thread", worker_threads = 2)]
async fn r#match() {
    let r#fn = quarn::spawn(async { "r#" }).await.unwrap();
    assert_eq!(r#fn, "r#");
}

// With an inner attribute lifted out, the body is rebuilt around its
// statements, whose identifiers and literals go back as the compiler's own.
#[quarn::test]
async fn r#while() {
    #![allow(unused_variables)]
    let r#unused = 1u8;
    let r#struct = r#async(b'a' as u32).await;
    assert_eq!(r#struct, 98);
}
