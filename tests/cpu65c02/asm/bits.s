; RMBn, SMBn, BBRn, BBSn for each bit number: only bit n of the zero-page
; byte is touched or tested, and no flag changes.
        .include "commun.inc"

zb      = $40

.macro  BITN    n, rmbx, smbx, bbrx, bbsx
        POSER   zb, $FF
        POSER   zb+1, $00
        PRET    $EE, 5, 7, NF | VF | ZF | CF
        rmbx    zb
        VERIF   $EE, 5, 7, NF | VF | ZF | CF
        MEM     zb, <~(1 << n)
        MEM     zb+1, $00
        POSER   zb, $00
        POSER   zb+1, $FF
        PRET    $EE, 5, 7, 0
        smbx    zb
        VERIF   $EE, 5, 7, 0
        MEM     zb, 1 << n
        MEM     zb+1, $FF
        ; BBR: taken when bit n is 0, flags untouched
        POSER   zb, <~(1 << n)
        PRET    $EE, 5, 7, NF | CF
        bbrx    zb, :+
        jmp     *
:       VERIF   $EE, 5, 7, NF | CF
        POSER   zb, 1 << n
        bbrx    zb, :+
        bra     :++
:       jmp     *
        ; BBS: taken when bit n is 1
:       bbsx    zb, :+
        jmp     *
:       POSER   zb, <~(1 << n)
        bbsx    zb, :+
        bra     :++
:       jmp     *
:
.endmacro

debut:
        ldx     #$FF
        txs
        BITN    0, rmb0, smb0, bbr0, bbs0
        BITN    1, rmb1, smb1, bbr1, bbs1
        BITN    2, rmb2, smb2, bbr2, bbs2
        BITN    3, rmb3, smb3, bbr3, bbs3
        BITN    4, rmb4, smb4, bbr4, bbs4
        BITN    5, rmb5, smb5, bbr5, bbs5
        BITN    6, rmb6, smb6, bbr6, bbs6
        BITN    7, rmb7, smb7, bbr7, bbs7
        ; BBS backwards over a loop: counts down the bits of a byte
        POSER   zb, $00
        ldx     #3
:       dex
        beq     :+
        bbr0    zb, :-
:       cpx     #0
        bne     *
        jmp     succes

        .segment "VECTORS"
        .word   echec, echec, echec
